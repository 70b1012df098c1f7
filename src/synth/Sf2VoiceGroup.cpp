#include "synth/Sf2VoiceGroup.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#include "synth/Sf2GroupSegment.h"

namespace Dozud::V3 {

namespace {

// Four lanes of floats and of lane masks (all bits set where true).
using V4 = float __attribute__((vector_size(16)));
using M4 = std::int32_t __attribute__((vector_size(16)));

#if defined(__clang__)
#define LUMAVELL_SHUFFLE(a, b, i, j, k, l) __builtin_shufflevector(a, b, i, j, k, l)
#else
#define LUMAVELL_SHUFFLE(a, b, i, j, k, l) __builtin_shuffle(a, b, M4{i, j, k, l})
#endif

// The four lane sums of four vectors, as one vector.
V4 LaneSums(V4 a, V4 b, V4 c, V4 d) {
    const V4 ab = LUMAVELL_SHUFFLE(a, b, 0, 4, 1, 5) + LUMAVELL_SHUFFLE(a, b, 2, 6, 3, 7);
    const V4 cd = LUMAVELL_SHUFFLE(c, d, 0, 4, 1, 5) + LUMAVELL_SHUFFLE(c, d, 2, 6, 3, 7);
    return LUMAVELL_SHUFFLE(ab, cd, 0, 1, 4, 5) + LUMAVELL_SHUFFLE(ab, cd, 2, 3, 6, 7);
}

// Adds the per-lane contributions of `frames` frames into interleaved stereo:
// four frames at a time by transposing, the rest one by one.
void Mix(float* out, const V4* left, const V4* right, int frames) {
    int f = 0;
    for (; f + 4 <= frames; f += 4) {
        const V4 l = LaneSums(left[f], left[f + 1], left[f + 2], left[f + 3]);
        const V4 r = LaneSums(right[f], right[f + 1], right[f + 2], right[f + 3]);
        V4 o0, o1;
        std::memcpy(&o0, out + 2 * f, sizeof o0);
        std::memcpy(&o1, out + 2 * f + 4, sizeof o1);
        o0 += LUMAVELL_SHUFFLE(l, r, 0, 4, 1, 5);
        o1 += LUMAVELL_SHUFFLE(l, r, 2, 6, 3, 7);
        std::memcpy(out + 2 * f, &o0, sizeof o0);
        std::memcpy(out + 2 * f + 4, &o1, sizeof o1);
    }
    for (; f < frames; ++f) {
        const V4 l = left[f], r = right[f];
        out[2 * f] += (l[0] + l[2]) + (l[1] + l[3]);
        out[2 * f + 1] += (r[0] + r[2]) + (r[1] + r[3]);
    }
}

// Adds lane sums kept as [left lanes, right lanes] per frame into interleaved stereo.
void MixSums(float* out, const float* sums, int frames) {
    int f = 0;
    for (; f + 4 <= frames; f += 4) {
        V4 l[4], r[4];
        for (int j = 0; j < 4; ++j) {
            std::memcpy(&l[j], sums + 8 * (f + j), sizeof(V4));
            std::memcpy(&r[j], sums + 8 * (f + j) + 4, sizeof(V4));
        }
        const V4 ls = LaneSums(l[0], l[1], l[2], l[3]);
        const V4 rs = LaneSums(r[0], r[1], r[2], r[3]);
        V4 o0, o1;
        std::memcpy(&o0, out + 2 * f, sizeof o0);
        std::memcpy(&o1, out + 2 * f + 4, sizeof o1);
        o0 += LUMAVELL_SHUFFLE(ls, rs, 0, 4, 1, 5);
        o1 += LUMAVELL_SHUFFLE(ls, rs, 2, 6, 3, 7);
        std::memcpy(out + 2 * f, &o0, sizeof o0);
        std::memcpy(out + 2 * f + 4, &o1, sizeof o1);
    }
    for (; f < frames; ++f) {
        const float* l = sums + 8 * f;
        out[2 * f] += (l[0] + l[2]) + (l[1] + l[3]);
        out[2 * f + 1] += (l[4] + l[6]) + (l[5] + l[7]);
    }
}

enum class Filtering { None, All, Some };

constexpr int MAX_SEGMENT = MAX_GROUP_SEGMENT;

// Where a lane without a live voice reads: silent frames, at position 1 for
// ever, so that the four points of interpolation lie inside too.
const float SILENCE[4] = {0.0f, 0.0f, 0.0f, 0.0f};

// A lane's play position, step and limits in 32.32 fixed point (see Sf2Voice::ToFixed).
struct Lane {
    static constexpr std::uint64_t ONE = std::uint64_t{1} << 32;

    const float* samples = SILENCE;
    // Shared (see RenderSegment): where the sample starts in the array the
    // lanes share, in 32.32 fixed point; the positions and limits then count
    // from the array's start and include it.
    std::uint64_t origin = 0;
    std::int64_t last = 3;  // the last frame interpolation may read
    std::uint64_t phase = ONE;
    std::uint64_t step = 0;
    std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t loopLength = 0;
    std::uint64_t loopFirst = 0;
    bool looping = false;
    // For interpolation in a loop (see Sf2Voice): indices from wrapEnd on
    // read wrapLength earlier, and once looped, the one before wrapFirst is
    // the loop's last. A lane that does not loop never wraps.
    std::int64_t wrapEnd = std::numeric_limits<std::int64_t>::max();
    std::int64_t wrapLength = 0;
    std::int64_t wrapFirst = -1;
    bool looped = false;
    // The positions whose four points are the plain run from one before.
    std::int64_t plainFirst = 1;
    std::int64_t plainLast = 1;

    void SetPlainRange() {
        plainFirst = looped ? std::max<std::int64_t>(1, wrapFirst + 1) : 1;
        plainLast = std::min(last, wrapEnd - 1) - 2;
    }
};

// Frames a lane renders before its position reaches its limit, counted
// exactly: the frame after them is the one that reaches it.
int FramesBeforeLimit(std::uint64_t phase, std::uint64_t step, std::uint64_t limit) {
    if (step == 0) return MAX_SEGMENT;
    if (phase >= limit) return 0;
    const std::uint64_t frames = (limit - 1 - phase) / step;
    return frames < MAX_SEGMENT ? static_cast<int>(frames) : MAX_SEGMENT;
}

// How a group's lanes reach the buffer: added to the buffer's lane sums, or
// written there by the buffer's first group (so they need no clearing), or
// kept in two small arrays and mixed into the buffer at the segment's end.
enum class Sums { Add, Assign, None };

// The four points of a lane's interpolation around `at`, read as Sf2Voice
// reads them: clamped to the array, wrapped in the lane's loop. Inside the
// lane's plain range they are the four frames from at - 1, read at once.
inline V4 ReadPoints(const Lane& a, const float* d, std::int64_t at, std::int64_t last) {
    V4 r;
    if (at >= a.plainFirst && at <= a.plainLast) [[likely]] {
        std::memcpy(&r, d + at - 1, sizeof r);
        return r;
    }
    std::int64_t before = at > 0 ? at - 1 : 0, after = at + 1, next = at + 2;
    if (after >= a.wrapEnd) after -= a.wrapLength;
    if (next >= a.wrapEnd) next -= a.wrapLength;
    if (a.looped && at == a.wrapFirst) before = a.wrapEnd - 1;
    r = V4{d[before], d[at], d[std::min(after, last)], d[std::min(next, last)]};
    return r;
}

struct SegmentState {
    Lane* lane;
    V4& left;
    V4& right;
    V4 leftDelta, rightDelta;
    V4 a0, b1, b2;
    V4& xPrev;
    V4& xOld;
    V4& yPrev;
    V4& yOld;
    M4 filtered;
    V4& lo;
    V4& hi;
    bool* ended;
    int* rendered;
    float* sums;  // the buffer's lane sums at this segment's first frame, or null
};

// One segment of four lanes: the same frame as Sf2Voice's render loop, the
// newest filter history going into the oldest slots (see there). The lanes'
// scaled outputs go to the buffer's lane sums or the buffer as S says.
// Clamped: some lane may read past its array's end or before its sample's
// start, so the four points of interpolation are clamped; otherwise they are
// read as they are.
// Shared: the four lanes read one array (the bank's) through one pointer,
// their positions counted from its start (Lane::origin). Four pointers beside
// the four positions and steps left too few registers, and the loop spilled.
template <Filtering F, Sums S, bool Interpolated, bool Clamped, bool Shared>
void RenderSegment(SegmentState& s, float* out, int n) {
    static_assert(!(Shared && Interpolated), "interpolation reads relative to each lane's sample");
    constexpr bool Summed = S != Sums::None;
    V4 outLeft[Summed ? 1 : MAX_SEGMENT];
    V4 outRight[Summed ? 1 : MAX_SEGMENT];
    float* sums = s.sums;
    Lane* lane = s.lane;
    // The lanes' positions and steps live in locals, so that they stay in
    // registers: only a wrap or an end goes back to the lane records.
    const float* d0 = lane[0].samples;
    const float* d1 = lane[1].samples;
    const float* d2 = lane[2].samples;
    const float* d3 = lane[3].samples;
    const float* const base = lane[0].samples;
    std::uint64_t p0 = lane[0].phase, p1 = lane[1].phase, p2 = lane[2].phase, p3 = lane[3].phase;
    std::uint64_t s0 = lane[0].step, s1 = lane[1].step, s2 = lane[2].step, s3 = lane[3].step;
    std::uint64_t l0 = lane[0].limit, l1 = lane[1].limit, l2 = lane[2].limit, l3 = lane[3].limit;
    std::int64_t e0 = lane[0].last, e1 = lane[1].last, e2 = lane[2].last, e3 = lane[3].last;
    const V4 a0 = s.a0, b1 = s.b1, b2 = s.b2;
    V4 left = s.left, right = s.right, lo = s.lo, hi = s.hi;
    V4 leftDelta = s.leftDelta, rightDelta = s.rightDelta;
    int i = 0;
    auto wrap = [&](int j, const float*& d, std::int64_t& e, std::uint64_t& p, std::uint64_t& step,
                    std::uint64_t& limit) {
        if (p < limit) return;
        Lane& a = lane[j];
        if (a.looping) {
            if (!a.looped) {
                a.looped = true;
                a.SetPlainRange();
            }
            p -= a.loopLength;
            // A loop shorter than one step needs more than one wrap.
            if (p >= limit) p = a.loopFirst + (p - a.loopFirst) % a.loopLength;
        } else {
            // The voice's sample ended at this frame: the lane goes silent.
            s.ended[j] = true;
            s.rendered[j] = i;
            const Lane silent;
            if constexpr (Shared) {
                // Its first frame is in the array; the zero gains keep it silent.
                p = a.origin;
            } else {
                d = silent.samples;
                e = silent.last;
                p = silent.phase;
            }
            step = silent.step;
            limit = silent.limit;
            left[j] = 0;
            right[j] = 0;
            leftDelta[j] = 0;
            rightDelta[j] = 0;
        }
    };
    // Inlined by force: with interpolation the compiler would call it per frame.
    auto frame = [&](auto checked, V4& xp, V4& xo, V4& yp, V4& yo) __attribute__((always_inline)) {
        V4 x;
        if constexpr (Interpolated) {
            // As Sf2Voice reads: four points around the position, clamped to the array.
            const auto i0 = static_cast<std::int64_t>(p0 >> 32), i1 = static_cast<std::int64_t>(p1 >> 32);
            const auto i2 = static_cast<std::int64_t>(p2 >> 32), i3 = static_cast<std::int64_t>(p3 >> 32);
            const V4 f = {Sf2Voice::Fraction(p0), Sf2Voice::Fraction(p1), Sf2Voice::Fraction(p2),
                          Sf2Voice::Fraction(p3)};
            // Each lane's four points in one load, then a transpose into
            // the four points' vectors. Clamped, a lane whose points are not
            // the plain run around its position reads them one by one.
            V4 r0, r1, r2, r3;
            if constexpr (Clamped) {
                r0 = ReadPoints(lane[0], d0, i0, e0);
                r1 = ReadPoints(lane[1], d1, i1, e1);
                r2 = ReadPoints(lane[2], d2, i2, e2);
                r3 = ReadPoints(lane[3], d3, i3, e3);
            } else {
                std::memcpy(&r0, d0 + i0 - 1, sizeof r0);
                std::memcpy(&r1, d1 + i1 - 1, sizeof r1);
                std::memcpy(&r2, d2 + i2 - 1, sizeof r2);
                std::memcpy(&r3, d3 + i3 - 1, sizeof r3);
            }
            const V4 t0 = LUMAVELL_SHUFFLE(r0, r1, 0, 4, 1, 5), t1 = LUMAVELL_SHUFFLE(r0, r1, 2, 6, 3, 7);
            const V4 t2 = LUMAVELL_SHUFFLE(r2, r3, 0, 4, 1, 5), t3 = LUMAVELL_SHUFFLE(r2, r3, 2, 6, 3, 7);
            const V4 xm1 = LUMAVELL_SHUFFLE(t0, t2, 0, 1, 4, 5);
            const V4 xa = LUMAVELL_SHUFFLE(t0, t2, 2, 3, 6, 7);
            const V4 xb = LUMAVELL_SHUFFLE(t1, t3, 0, 1, 4, 5);
            const V4 xc = LUMAVELL_SHUFFLE(t1, t3, 2, 3, 6, 7);
            const V4 c1 = 0.5f * (xb - xm1);
            const V4 c2 = xm1 - 2.5f * xa + 2.0f * xb - 0.5f * xc;
            const V4 c3 = 0.5f * (xc - xm1) + 1.5f * (xa - xb);
            x = ((c3 * f + c2) * f + c1) * f + xa;
        } else {
            if constexpr (Shared) {
                x = V4{base[p0 >> 32], base[p1 >> 32], base[p2 >> 32], base[p3 >> 32]};
            } else {
                x = V4{d0[p0 >> 32], d1[p1 >> 32], d2[p2 >> 32], d3[p3 >> 32]};
            }
        }
        if constexpr (F != Filtering::None) {
            const V4 y = (a0 * (x + 2.0f * xp + xo) - b2 * yo) - b1 * yp;
            xo = x;
            yo = y;
            if constexpr (F == Filtering::All) {
                x = y;
            } else {
                x = s.filtered ? y : x;
            }
        }
        lo = lo < x ? lo : x;
        hi = hi > x ? hi : x;
        if constexpr (S == Sums::Add) {
            V4 sl, sr;
            std::memcpy(&sl, sums + 8 * i, sizeof sl);
            std::memcpy(&sr, sums + 8 * i + 4, sizeof sr);
            sl += x * left;
            sr += x * right;
            std::memcpy(sums + 8 * i, &sl, sizeof sl);
            std::memcpy(sums + 8 * i + 4, &sr, sizeof sr);
        } else if constexpr (S == Sums::Assign) {
            const V4 sl = x * left, sr = x * right;
            std::memcpy(sums + 8 * i, &sl, sizeof sl);
            std::memcpy(sums + 8 * i + 4, &sr, sizeof sr);
        } else {
            outLeft[i] = x * left;
            outRight[i] = x * right;
        }
        left += leftDelta;
        right += rightDelta;
        ++i;
        p0 += s0;
        p1 += s1;
        p2 += s2;
        p3 += s3;
        if constexpr (decltype(checked)::value) {
            if ((p0 >= l0) | (p1 >= l1) | (p2 >= l2) | (p3 >= l3)) [[unlikely]] {
                wrap(0, d0, e0, p0, s0, l0);
                wrap(1, d1, e1, p1, s1, l1);
                wrap(2, d2, e2, p2, s2, l2);
                wrap(3, d3, e3, p3, s3, l3);
            }
        }
    };
    V4 xp = s.xPrev, xo = s.xOld, yp = s.yPrev, yo = s.yOld;
    // Inlined by force too: called, it would keep the lanes' positions in memory.
    auto run = [&](auto checked, int until) __attribute__((always_inline)) {
        for (;;) {
            if (i >= until) break;
            frame(checked, xp, xo, yp, yo);
            if (i >= until) {
                std::swap(xp, xo);
                std::swap(yp, yo);
                break;
            }
            frame(checked, xo, xp, yo, yp);
        }
    };
    // Each lane's frames before its next wrap or end are counted ahead, so
    // that the frames between run without a test; only the frame in which
    // some lane reaches its limit tests them all. Short loops wrap every few
    // dozen frames, and a test on every frame of every lane cost more.
    int room0 = FramesBeforeLimit(p0, s0, l0), room1 = FramesBeforeLimit(p1, s1, l1);
    int room2 = FramesBeforeLimit(p2, s2, l2), room3 = FramesBeforeLimit(p3, s3, l3);
    while (i < n) {
        const int from = i;
        run(std::false_type{}, std::min({n, i + room0, i + room1, i + room2, i + room3}));
        const int ran = i - from;
        room0 -= ran;
        room1 -= ran;
        room2 -= ran;
        room3 -= ran;
        if (i >= n) break;
        run(std::true_type{}, i + 1);
        room0 = room0 > 0 ? room0 - 1 : FramesBeforeLimit(p0, s0, l0);
        room1 = room1 > 0 ? room1 - 1 : FramesBeforeLimit(p1, s1, l1);
        room2 = room2 > 0 ? room2 - 1 : FramesBeforeLimit(p2, s2, l2);
        room3 = room3 > 0 ? room3 - 1 : FramesBeforeLimit(p3, s3, l3);
    }
    if constexpr (!Summed) Mix(out, outLeft, outRight, n);
    lane[0].phase = p0;
    lane[1].phase = p1;
    lane[2].phase = p2;
    lane[3].phase = p3;
    s.xPrev = xp;
    s.xOld = xo;
    s.yPrev = yp;
    s.yOld = yo;
    s.left = left;
    s.right = right;
    s.lo = lo;
    s.hi = hi;
}

// Whether interpolating a lane over the segment's n frames may read outside
// [1, last - 2] of its samples (near the array's end, before its second
// frame, after a wrap to a loop that starts there) or must wrap its points
// in its loop (near the loop's end, or at its start once looped). Positions
// only grow within a segment but for wraps, and stay below the limit.
bool NeedsClamp(const Lane& a, int n) {
    if (a.phase < Lane::ONE || (a.limit >> 32) + 2 >= static_cast<std::uint64_t>(a.last)) return true;
    if (!a.looping) return false;
    const auto reach = static_cast<std::int64_t>((a.phase + static_cast<std::uint64_t>(n) * a.step) >> 32) + 2;
    return a.loopFirst < Lane::ONE || reach >= a.wrapEnd ||
           (a.looped && static_cast<std::int64_t>(a.phase >> 32) == a.wrapFirst);
}

}  // namespace

template <>
void Sf2LaneSumsOf<VOICE_GROUP_SIZE>::MixInto(std::span<float> buffer) {
    if (written_) MixSums(buffer.data(), sums_.data(), static_cast<int>(buffer.size() / 2));
    written_ = false;
}

void ProcessVoiceGroup(std::span<Sf2Voice* const, VOICE_GROUP_SIZE> voices, std::span<float> buffer,
                       Sf2WarningRing& warnings, Sf2LaneSums* sums) {
    constexpr int N = VOICE_GROUP_SIZE;
    if (buffer.size() < 2) return;
    float* out = buffer.data();
    const int frames = static_cast<int>(buffer.size() / 2);
    float min[N] = {}, max[N] = {}, peak[N] = {};
    bool live[N];
    for (int l = 0; l < N; ++l) live[l] = voices[l] && !voices[l]->killed;
    // The buffer's first group writes the sums; whatever frames it does not
    // reach (all its voices ended) are zeroed when it returns.
    const bool assign = sums && !sums->Written();
    int k = 0;
    const Sf2ZeroRest<N> zeroRest{assign ? sums : nullptr, k, frames};
    if (assign) sums->MarkWritten();

    while (k < frames) {
        const int n = StartGroupSegment(voices, live, frames - k, warnings);
        if (n == 0) return;

        for (int l = 0; l < N; ++l) {
            if (live[l]) voices[l]->BeginRamp();
        }
        // A synthesizer's voices all have its quality.
        bool interpolated = false;
        for (int l = 0; l < N; ++l) {
            if (live[l]) interpolated = voices[l]->quality == Sf2Quality::Standard;
        }
        Lane lane[N];
        V4 left = {}, right = {}, leftDelta = {}, rightDelta = {}, a0 = {}, b1 = {}, b2 = {};
        V4 xPrev = {}, xOld = {}, yPrev = {}, yOld = {};
        M4 filtered = {};
        for (int l = 0; l < N; ++l) {
            if (!live[l]) continue;
            const Sf2Voice& v = *voices[l];
            Lane& a = lane[l];
            a.samples = v.data.data() + v.start;
            a.last = static_cast<std::int64_t>(v.readable) - 1;
            a.phase = Sf2Voice::ToFixed(v.phase);
            a.step = Sf2Voice::ToFixed(v.SegmentStep());
            a.looping = v.SegmentLoops();
            a.limit = std::uint64_t{a.looping ? v.loopEnd : v.duration} << 32;
            a.loopLength = std::uint64_t{v.loopDuration} << 32;
            a.loopFirst = std::uint64_t{v.loopStart} << 32;
            if (a.looping) {
                a.wrapEnd = v.loopEnd;
                a.wrapLength = v.loopDuration;
                a.wrapFirst = v.loopStart;
            }
            a.looped = v.looped;
            // Where interpolation may read four frames as they lie.
            if (interpolated) a.SetPlainRange();
            left[l] = v.gain * v.channelGainLeft * v.panLeft;
            right[l] = v.gain * v.channelGainRight * v.panRight;
            leftDelta[l] = v.gainDelta * v.channelGainLeft * v.panLeft;
            rightDelta[l] = v.gainDelta * v.channelGainRight * v.panRight;
            if (v.useFilter) {
                filtered[l] = -1;
                a0[l] = v.filter.a0;
                b1[l] = v.filter.b1;
                b2[l] = v.filter.b2;
                xPrev[l] = v.filter.x1;
                xOld[l] = v.filter.x2;
                yPrev[l] = v.filter.y1;
                yOld[l] = v.filter.y2;
            }
        }

        bool ended[N] = {};
        int rendered[N] = {n, n, n, n};
        V4 lo = {}, hi = {};
        float* segmentSums = sums ? sums->Data() + 8 * k : nullptr;
        SegmentState st{lane, left,  right, leftDelta, rightDelta, a0, b1,    b2,       xPrev,
                        xOld, yPrev, yOld,  filtered,  lo,         hi, ended, rendered, segmentSums};
        int filteredLanes = 0, liveLanes = 0;
        for (int l = 0; l < N; ++l) {
            liveLanes += live[l];
            filteredLanes += live[l] && voices[l]->useFilter;
        }
        bool clamp = false;
        for (int l = 0; l < N && interpolated; ++l) {
            if (live[l]) clamp = clamp || NeedsClamp(lane[l], n);
        }
        // Reading without interpolation, lanes that play from one array
        // (a synthesizer's voices all do) count their positions from its start.
        const float* shared = nullptr;
        if (!interpolated) {
            for (int l = 0; l < N; ++l) {
                if (!live[l]) continue;
                const float* d = voices[l]->data.data();
                if (shared == nullptr) {
                    shared = d;
                } else if (d != shared) {
                    shared = nullptr;
                    break;
                }
            }
        }
        if (shared) {
            std::uint64_t anyOrigin = 0;
            for (int l = 0; l < N; ++l) {
                if (!live[l]) continue;
                Lane& a = lane[l];
                a.origin = std::uint64_t{voices[l]->start} << 32;
                a.phase += a.origin;
                a.limit += a.origin;
                a.loopFirst += a.origin;
                anyOrigin = a.origin;
            }
            // A lane without a voice stands on a live lane's first frame, with
            // no step and zero gains.
            for (int l = 0; l < N; ++l) {
                lane[l].samples = shared;
                if (!live[l]) lane[l].phase = anyOrigin;
            }
        }
        auto render = [&](auto summed, auto interpolate, auto clamped, auto one) {
            constexpr Sums S = decltype(summed)::value;
            constexpr bool I = decltype(interpolate)::value;
            constexpr bool C = decltype(clamped)::value;
            constexpr bool O = decltype(one)::value;
            if (filteredLanes == 0) {
                RenderSegment<Filtering::None, S, I, C, O>(st, out + 2 * k, n);
            } else if (filteredLanes == liveLanes) {
                RenderSegment<Filtering::All, S, I, C, O>(st, out + 2 * k, n);
            } else {
                RenderSegment<Filtering::Some, S, I, C, O>(st, out + 2 * k, n);
            }
        };
        auto reading = [&](auto interpolate, auto clamped, auto one) {
            if (!segmentSums) {
                render(std::integral_constant<Sums, Sums::None>{}, interpolate, clamped, one);
            } else if (assign) {
                render(std::integral_constant<Sums, Sums::Assign>{}, interpolate, clamped, one);
            } else {
                render(std::integral_constant<Sums, Sums::Add>{}, interpolate, clamped, one);
            }
        };
        if (shared) {
            reading(std::false_type{}, std::false_type{}, std::true_type{});
        } else if (!interpolated) {
            reading(std::false_type{}, std::false_type{}, std::false_type{});
        } else if (clamp) {
            reading(std::true_type{}, std::true_type{}, std::false_type{});
        } else {
            reading(std::true_type{}, std::false_type{}, std::false_type{});
        }

        for (int l = 0; l < N; ++l) {
            if (!live[l]) continue;
            Sf2Voice& v = *voices[l];
            v.count += rendered[l];
            if (ended[l]) {
                v.Kill();
                live[l] = false;
                continue;
            }
            v.phase = Sf2Voice::FromFixed(lane[l].phase - lane[l].origin);
            v.looped = lane[l].looped;
            v.filter.x1 = xPrev[l];
            v.filter.x2 = xOld[l];
            v.filter.y1 = yPrev[l];
            v.filter.y2 = yOld[l];
            // The extremes before the gain, scaled at the end by the buffer's largest gain.
            peak[l] = std::max(peak[l], v.RampPeak(n));
            min[l] = std::min(min[l], lo[l]);
            max[l] = std::max(max[l], hi[l]);
        }
        k += n;
    }
    for (int l = 0; l < N; ++l) {
        if (live[l]) voices[l]->FinishBuffer(min[l] * peak[l], max[l] * peak[l], frames, warnings);
    }
}

}  // namespace Dozud::V3
