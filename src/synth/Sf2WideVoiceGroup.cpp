#include "synth/Sf2WideVoiceGroup.h"

// GCC 12 warns of its own AVX-512 intrinsics' undefined starting values,
// which every intrinsic here overwrites whole.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <cstdint>
#include <limits>

#include "synth/Sf2GroupSegment.h"

namespace Dozud::V3 {

namespace {

constexpr int N = WIDE_GROUP_SIZE;

// Lane positions are 32-bit frame indices: below this, a position plus the
// largest step never wraps them.
constexpr std::size_t MAX_WIDE_SAMPLES = std::size_t{1} << 31;

// A segment's sixteen lanes as the vector loop loads and stores them. Play
// positions are the 32.32 fixed point of the four-voice group, counted from
// the start of the array the lanes share, split into their integer and
// fraction halves so that each half is one vector: a step is then an add, a
// compare for the carry and a masked add, exact to the last bit.
struct alignas(64) WideLanes {
    std::uint32_t index[N];
    std::uint32_t fraction[N];
    std::uint32_t stepIndex[N];
    std::uint32_t stepFraction[N];
    std::uint32_t limit[N];       // the index that wraps (looping) or ends the lane
    std::uint32_t loopLength[N];  // frames a wrap goes back
    std::uint32_t loopFirst[N];
    std::uint32_t origin[N];  // where the lane's sample starts in the array
    float left[N];
    float right[N];
    float leftDelta[N];
    float rightDelta[N];
    float a0[N];
    float b1[N];
    float b2[N];
    float xPrev[N];
    float xOld[N];
    float yPrev[N];
    float yOld[N];
    float lo[N];
    float hi[N];
    std::int32_t rendered[N];
    std::uint32_t looping = 0;
    std::uint32_t looped = 0;
    std::uint32_t filtered = 0;
    std::uint32_t ended = 0;
};

enum class Filtering { None, All, Some };

// Lanes whose position reached their limit again after one wrap (a loop
// shorter than one step) or that do not loop: the first wrap again as the
// four-voice group does it, the others end here, after `rendered` frames.
// Works on the lane records: the loop stores its registers there first.
void FixLanes(WideLanes& w, std::uint32_t lanes, int rendered) {
    for (int j = 0; j < N; ++j) {
        if (!(lanes >> j & 1u)) continue;
        if (w.looping >> j & 1u) {
            const std::uint64_t first = std::uint64_t{w.loopFirst[j]} << 32;
            const std::uint64_t length = std::uint64_t{w.loopLength[j]} << 32;
            const std::uint64_t p = (std::uint64_t{w.index[j]} << 32 | w.fraction[j]);
            const std::uint64_t wrapped = first + (p - first) % length;
            w.index[j] = static_cast<std::uint32_t>(wrapped >> 32);
            w.fraction[j] = static_cast<std::uint32_t>(wrapped);
            continue;
        }
        // The voice's sample ended at this frame: the lane stands on its
        // sample's first frame, without a step, and the zero gains keep it
        // silent.
        w.ended |= 1u << j;
        w.rendered[j] = rendered;
        w.index[j] = w.origin[j];
        w.fraction[j] = 0;
        w.stepIndex[j] = w.stepFraction[j] = 0;
        w.limit[j] = std::numeric_limits<std::uint32_t>::max();
        w.left[j] = w.right[j] = w.leftDelta[j] = w.rightDelta[j] = 0;
    }
}

// The sixteen lanes' samples. Sixteen loads put together four at a time
// take about two thirds of the time of the processor's own gather here.
__attribute__((target("avx512f"), always_inline)) inline __m512 ReadLanes(const float* base, __m512i index) {
    alignas(64) std::uint32_t at[N];
    _mm512_store_si512(at, index);
    const __m128 q0 = _mm_setr_ps(base[at[0]], base[at[1]], base[at[2]], base[at[3]]);
    const __m128 q1 = _mm_setr_ps(base[at[4]], base[at[5]], base[at[6]], base[at[7]]);
    const __m128 q2 = _mm_setr_ps(base[at[8]], base[at[9]], base[at[10]], base[at[11]]);
    const __m128 q3 = _mm_setr_ps(base[at[12]], base[at[13]], base[at[14]], base[at[15]]);
    return _mm512_insertf32x4(_mm512_insertf32x4(_mm512_insertf32x4(_mm512_castps128_ps512(q0), q1, 1), q2, 2), q3, 3);
}

// One segment of sixteen lanes: per lane the same frame as Sf2Voice's render
// loop without interpolation, the filter's arithmetic in the same order. The
// first group of a buffer writes the lane sums (Assign), the others add.
template <Filtering F, bool Assign>
__attribute__((target("avx512f"))) void RenderWideSegment(WideLanes& w, const float* base, float* sums, int n) {
    __m512i index = _mm512_load_si512(w.index);
    __m512i fraction = _mm512_load_si512(w.fraction);
    __m512i stepIndex = _mm512_load_si512(w.stepIndex);
    __m512i stepFraction = _mm512_load_si512(w.stepFraction);
    __m512i limit = _mm512_load_si512(w.limit);
    const __m512i loopLength = _mm512_load_si512(w.loopLength);
    __m512 left = _mm512_load_ps(w.left);
    __m512 right = _mm512_load_ps(w.right);
    __m512 leftDelta = _mm512_load_ps(w.leftDelta);
    __m512 rightDelta = _mm512_load_ps(w.rightDelta);
    const __m512 a0 = _mm512_load_ps(w.a0);
    const __m512 b1 = _mm512_load_ps(w.b1);
    const __m512 b2 = _mm512_load_ps(w.b2);
    __m512 xPrev = _mm512_load_ps(w.xPrev);
    __m512 xOld = _mm512_load_ps(w.xOld);
    __m512 yPrev = _mm512_load_ps(w.yPrev);
    __m512 yOld = _mm512_load_ps(w.yOld);
    __m512 lo = _mm512_load_ps(w.lo);
    __m512 hi = _mm512_load_ps(w.hi);
    const auto looping = static_cast<__mmask16>(w.looping);
    const auto filtered = static_cast<__mmask16>(w.filtered);
    auto looped = static_cast<__mmask16>(w.looped);
    const __m512 two = _mm512_set1_ps(2.0f);
    const __m512i one = _mm512_set1_epi32(1);
    for (int i = 0; i < n;) {
        __m512 x = ReadLanes(base, index);
        if constexpr (F != Filtering::None) {
            const __m512 in = _mm512_add_ps(_mm512_add_ps(x, _mm512_mul_ps(two, xPrev)), xOld);
            const __m512 y = _mm512_sub_ps(_mm512_sub_ps(_mm512_mul_ps(a0, in), _mm512_mul_ps(b2, yOld)),
                                           _mm512_mul_ps(b1, yPrev));
            xOld = xPrev;
            xPrev = x;
            yOld = yPrev;
            yPrev = y;
            if constexpr (F == Filtering::All) {
                x = y;
            } else {
                x = _mm512_mask_blend_ps(filtered, x, y);
            }
        }
        lo = _mm512_min_ps(lo, x);
        hi = _mm512_max_ps(hi, x);
        float* at = sums + 2 * N * i;
        if constexpr (Assign) {
            _mm512_storeu_ps(at, _mm512_mul_ps(x, left));
            _mm512_storeu_ps(at + N, _mm512_mul_ps(x, right));
        } else {
            _mm512_storeu_ps(at, _mm512_add_ps(_mm512_loadu_ps(at), _mm512_mul_ps(x, left)));
            _mm512_storeu_ps(at + N, _mm512_add_ps(_mm512_loadu_ps(at + N), _mm512_mul_ps(x, right)));
        }
        left = _mm512_add_ps(left, leftDelta);
        right = _mm512_add_ps(right, rightDelta);
        ++i;
        const __m512i nextFraction = _mm512_add_epi32(fraction, stepFraction);
        const __mmask16 carry = _mm512_cmplt_epu32_mask(nextFraction, fraction);
        fraction = nextFraction;
        index = _mm512_add_epi32(index, stepIndex);
        index = _mm512_mask_add_epi32(index, carry, index, one);
        // Loops wrap without a branch: short loops wrap every few dozen
        // frames in one lane or another, and a branch there would mispredict.
        const __mmask16 wrap = _mm512_cmpge_epu32_mask(index, limit) & looping;
        index = _mm512_mask_sub_epi32(index, wrap, index, loopLength);
        looped |= wrap;
        if (const __mmask16 over = _mm512_cmpge_epu32_mask(index, limit)) [[unlikely]] {
            // Through the records, so that the registers' addresses are
            // never taken and they stay in registers on the common path.
            _mm512_store_si512(w.index, index);
            _mm512_store_si512(w.fraction, fraction);
            _mm512_store_si512(w.stepIndex, stepIndex);
            _mm512_store_si512(w.stepFraction, stepFraction);
            _mm512_store_si512(w.limit, limit);
            _mm512_store_ps(w.left, left);
            _mm512_store_ps(w.right, right);
            _mm512_store_ps(w.leftDelta, leftDelta);
            _mm512_store_ps(w.rightDelta, rightDelta);
            FixLanes(w, over, i);
            index = _mm512_load_si512(w.index);
            fraction = _mm512_load_si512(w.fraction);
            stepIndex = _mm512_load_si512(w.stepIndex);
            stepFraction = _mm512_load_si512(w.stepFraction);
            limit = _mm512_load_si512(w.limit);
            left = _mm512_load_ps(w.left);
            right = _mm512_load_ps(w.right);
            leftDelta = _mm512_load_ps(w.leftDelta);
            rightDelta = _mm512_load_ps(w.rightDelta);
        }
    }
    _mm512_store_si512(w.index, index);
    _mm512_store_si512(w.fraction, fraction);
    _mm512_store_ps(w.xPrev, xPrev);
    _mm512_store_ps(w.xOld, xOld);
    _mm512_store_ps(w.yPrev, yPrev);
    _mm512_store_ps(w.yOld, yOld);
    _mm512_store_ps(w.lo, lo);
    _mm512_store_ps(w.hi, hi);
    w.looped = looped;
}

// A frame's sixteen lanes of one side, summed to four: the two halves, then
// the two quarters.
__attribute__((target("avx512f"))) inline __m128 QuarterSums(const float* lanes) {
    const __m512 all = _mm512_loadu_ps(lanes);
    const __m256 half = _mm256_add_ps(_mm512_castps512_ps256(all),
                                      _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(all), 1)));
    return _mm_add_ps(_mm256_castps256_ps128(half), _mm256_extractf128_ps(half, 1));
}

__attribute__((target("avx512f"))) void MixWideSums(float* out, const float* sums, int frames) {
    int f = 0;
    // Four frames at a time: their quarter sums added across in pairs give
    // the four frames' totals in one vector, then interleaved with the right.
    for (; f + 4 <= frames; f += 4) {
        const float* s = sums + 2 * N * f;
        const __m128 l = _mm_hadd_ps(_mm_hadd_ps(QuarterSums(s), QuarterSums(s + 2 * N)),
                                     _mm_hadd_ps(QuarterSums(s + 4 * N), QuarterSums(s + 6 * N)));
        const __m128 r = _mm_hadd_ps(_mm_hadd_ps(QuarterSums(s + N), QuarterSums(s + 3 * N)),
                                     _mm_hadd_ps(QuarterSums(s + 5 * N), QuarterSums(s + 7 * N)));
        _mm_storeu_ps(out + 2 * f, _mm_add_ps(_mm_loadu_ps(out + 2 * f), _mm_unpacklo_ps(l, r)));
        _mm_storeu_ps(out + 2 * f + 4, _mm_add_ps(_mm_loadu_ps(out + 2 * f + 4), _mm_unpackhi_ps(l, r)));
    }
    for (; f < frames; ++f) {
        const float* s = sums + 2 * N * f;
        const __m128 both = _mm_hadd_ps(_mm_hadd_ps(QuarterSums(s), QuarterSums(s + N)), _mm_setzero_ps());
        out[2 * f] += _mm_cvtss_f32(both);
        out[2 * f + 1] += _mm_cvtss_f32(_mm_shuffle_ps(both, both, 1));
    }
}

}  // namespace

bool WideVoiceGroupsAvailable() {
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") != 0;
    }();
    return available;
}

bool FitsWideGroup(std::span<Sf2Voice* const, WIDE_GROUP_SIZE> voices) {
    const float* shared = nullptr;
    for (const Sf2Voice* v : voices) {
        if (!v || v->killed) continue;
        if (v->quality != Sf2Quality::AsDesigned || v->data.size() >= MAX_WIDE_SAMPLES) return false;
        if (!shared) shared = v->data.data();
        if (v->data.data() != shared) return false;
    }
    return true;
}

template <>
void Sf2LaneSumsOf<WIDE_GROUP_SIZE>::MixInto(std::span<float> buffer) {
    if (written_) MixWideSums(buffer.data(), sums_.data(), static_cast<int>(buffer.size() / 2));
    written_ = false;
}

void ProcessWideVoiceGroup(std::span<Sf2Voice* const, WIDE_GROUP_SIZE> voices, std::span<float> buffer,
                           Sf2WarningRing& warnings, Sf2WideLaneSums& sums) {
    if (buffer.size() < 2) return;
    const int frames = static_cast<int>(buffer.size() / 2);
    float min[N] = {}, max[N] = {}, peak[N] = {};
    bool live[N];
    for (int l = 0; l < N; ++l) live[l] = voices[l] && !voices[l]->killed;
    // The buffer's first wide group writes the sums; whatever frames it does
    // not reach (all its voices ended) are zeroed when it returns.
    const bool assign = !sums.Written();
    int k = 0;
    const Sf2ZeroRest<N> zeroRest{assign ? &sums : nullptr, k, frames};
    if (assign) sums.MarkWritten();

    WideLanes w;
    while (k < frames) {
        const int n = StartGroupSegment(voices, live, frames - k, warnings);
        if (n == 0) return;

        const float* base = nullptr;
        std::uint32_t anyOrigin = 0;
        w.looping = w.looped = w.filtered = w.ended = 0;
        int filteredLanes = 0, liveLanes = 0;
        for (int l = 0; l < N; ++l) {
            w.rendered[l] = n;
            if (!live[l]) continue;
            Sf2Voice& v = *voices[l];
            v.BeginRamp();
            base = v.data.data();
            anyOrigin = v.start;
            const std::uint64_t phase = Sf2Voice::ToFixed(v.phase) + (std::uint64_t{v.start} << 32);
            const std::uint64_t step = Sf2Voice::ToFixed(v.SegmentStep());
            w.index[l] = static_cast<std::uint32_t>(phase >> 32);
            w.fraction[l] = static_cast<std::uint32_t>(phase);
            w.stepIndex[l] = static_cast<std::uint32_t>(step >> 32);
            w.stepFraction[l] = static_cast<std::uint32_t>(step);
            const bool looping = v.SegmentLoops();
            w.limit[l] = v.start + (looping ? v.loopEnd : v.duration);
            w.loopLength[l] = v.loopDuration;
            w.loopFirst[l] = v.start + v.loopStart;
            w.origin[l] = v.start;
            w.looping |= std::uint32_t{looping} << l;
            w.looped |= std::uint32_t{v.looped} << l;
            w.left[l] = v.gain * v.channelGainLeft * v.panLeft;
            w.right[l] = v.gain * v.channelGainRight * v.panRight;
            w.leftDelta[l] = v.gainDelta * v.channelGainLeft * v.panLeft;
            w.rightDelta[l] = v.gainDelta * v.channelGainRight * v.panRight;
            if (v.useFilter) {
                w.filtered |= 1u << l;
                w.a0[l] = v.filter.a0;
                w.b1[l] = v.filter.b1;
                w.b2[l] = v.filter.b2;
                w.xPrev[l] = v.filter.x1;
                w.xOld[l] = v.filter.x2;
                w.yPrev[l] = v.filter.y1;
                w.yOld[l] = v.filter.y2;
                ++filteredLanes;
            } else {
                w.a0[l] = w.b1[l] = w.b2[l] = 0;
                w.xPrev[l] = w.xOld[l] = w.yPrev[l] = w.yOld[l] = 0;
            }
            w.lo[l] = w.hi[l] = 0;
            ++liveLanes;
        }
        // A lane without a voice stands on a live lane's first frame, with no
        // step, no filter and zero gains.
        for (int l = 0; l < N; ++l) {
            if (live[l]) continue;
            w.index[l] = anyOrigin;
            w.fraction[l] = w.stepIndex[l] = w.stepFraction[l] = 0;
            w.limit[l] = std::numeric_limits<std::uint32_t>::max();
            w.loopLength[l] = w.loopFirst[l] = 0;
            w.origin[l] = anyOrigin;
            w.left[l] = w.right[l] = w.leftDelta[l] = w.rightDelta[l] = 0;
            w.a0[l] = w.b1[l] = w.b2[l] = 0;
            w.xPrev[l] = w.xOld[l] = w.yPrev[l] = w.yOld[l] = 0;
            w.lo[l] = w.hi[l] = 0;
        }

        float* at = sums.Data() + 2 * N * k;
        if (filteredLanes == 0) {
            assign ? RenderWideSegment<Filtering::None, true>(w, base, at, n)
                   : RenderWideSegment<Filtering::None, false>(w, base, at, n);
        } else if (filteredLanes == liveLanes) {
            assign ? RenderWideSegment<Filtering::All, true>(w, base, at, n)
                   : RenderWideSegment<Filtering::All, false>(w, base, at, n);
        } else {
            assign ? RenderWideSegment<Filtering::Some, true>(w, base, at, n)
                   : RenderWideSegment<Filtering::Some, false>(w, base, at, n);
        }

        for (int l = 0; l < N; ++l) {
            if (!live[l]) continue;
            Sf2Voice& v = *voices[l];
            v.count += w.rendered[l];
            if (w.ended >> l & 1u) {
                v.Kill();
                live[l] = false;
                continue;
            }
            const std::uint64_t phase = std::uint64_t{w.index[l]} << 32 | w.fraction[l];
            v.phase = Sf2Voice::FromFixed(phase - (std::uint64_t{v.start} << 32));
            v.looped = (w.looped >> l & 1u) != 0;
            v.filter.x1 = w.xPrev[l];
            v.filter.x2 = w.xOld[l];
            v.filter.y1 = w.yPrev[l];
            v.filter.y2 = w.yOld[l];
            peak[l] = std::max(peak[l], v.RampPeak(n));
            min[l] = std::min(min[l], w.lo[l]);
            max[l] = std::max(max[l], w.hi[l]);
        }
        k += n;
    }
    for (int l = 0; l < N; ++l) {
        if (live[l]) voices[l]->FinishBuffer(min[l] * peak[l], max[l] * peak[l], frames, warnings);
    }
}

}  // namespace Dozud::V3
