#pragma once
// The legacy oscillators, computed directly or read from 128-entry tables.
// A repeated note keeps the phase; Render advances before it reads and
// Process reads before it advances, as the two protocols are defined.

#include <array>
#include <span>

#include "synth/legacy/voice/MidiComponent.h"

namespace Dozud::Synth {

// An oscillator whose phase runs over [0, Range()) with Scale() range units
// per cycle; subclasses give the wave's value at a phase.
class PhaseOscillator : public MidiGenerator {
public:
    void NoteOn(std::uint8_t note, std::uint8_t velocity) override;
    void Process(std::span<float> buffer) override;

protected:
    virtual double Range() const = 0;
    virtual double StartPhase() const { return 0; }
    virtual double ValueAt(double phase) const = 0;
    // The phase is folded back into its range in both protocols: left to grow,
    // its integer part would overflow after some hours of one note.
    double RenderSample(bool flag) override;
};

class SawGenerator : public PhaseOscillator {
protected:
    double Range() const override { return 1; }
    double ValueAt(double p) const override;
};

class SineGenerator : public PhaseOscillator {
protected:
    double Range() const override { return SynthTable::Pi2; }
    double ValueAt(double p) const override;
};

class TriangleGenerator : public PhaseOscillator {
protected:
    double Range() const override { return 4; }
    double StartPhase() const override { return 3; }
    double ValueAt(double p) const override;
};

class SquareTableGenerator : public PhaseOscillator {
public:
    static constexpr int TableLength = 2;
    static constexpr std::array<double, 2> Table = {1, -1};

protected:
    double Range() const override { return TableLength; }
    double ValueAt(double p) const override { return Table[static_cast<std::size_t>(p) % 2]; }
};

// One period spread over the whole table: entry i is at i / 128 of a cycle.
class TableOscillator : public PhaseOscillator {
protected:
    double Range() const override { return TableLength; }
    double ValueAt(double p) const override { return Table()[static_cast<std::size_t>(p) % TableLength]; }
    virtual const std::array<double, TableLength>& Table() const = 0;
};

class SawTableGenerator : public TableOscillator {
public:
    static const std::array<double, TableLength> Table_;

protected:
    const std::array<double, TableLength>& Table() const override { return Table_; }
};

class SineTableGenerator : public TableOscillator {
public:
    static const std::array<double, TableLength> Table_;

protected:
    const std::array<double, TableLength>& Table() const override { return Table_; }
};

class TriangleTableGenerator : public TableOscillator {
public:
    static const std::array<double, TableLength> Table_;

protected:
    const std::array<double, TableLength>& Table() const override { return Table_; }
};

class WhiteNoiseGenerator : public TableOscillator {
public:
    double Speed = 1;
    // Drawn once per run.
    static const std::array<double, TableLength> Table_;
    void NoteOn(std::uint8_t note, std::uint8_t velocity) override;

protected:
    const std::array<double, TableLength>& Table() const override { return Table_; }
};

// A square wave summed from its odd harmonics below half the output rate.
class BandLimitedSqureGenerator : public PhaseOscillator {
public:
    double P = 0;
    int H = 0;
    void NoteOn(std::uint8_t note, std::uint8_t velocity) override;
    static double Sins(double x, int h);

protected:
    double Range() const override { return SynthTable::Pi2; }
    double ValueAt(double p) const override { return Sins(p, H); }
};

class ConstGenerator : public MidiGenerator {
public:
    double Constant = 1;
    double Render(bool flag) override { return Constant; }
    void Process(std::span<float> buffer) override;
};

}  // namespace Dozud::Synth
