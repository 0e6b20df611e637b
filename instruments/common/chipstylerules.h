// The rules in which the chip-style voices (chip, vsmp, xnes) differ, as compile-time
// constants that each type states in its voice header: the shared core picks its code with
// them once, at compile time, so its per-frame steps carry no branch for them.
//
// Any thread (constants).
#pragma once

#include <concepts>

namespace zek {

// How far each move of a period is kept within [kPeriodMin, kPeriodMax].
enum class PeriodRange {
  // Only drift and vibrato keep the periods within the range. Glides and steps may leave it;
  // every frame's periods end within the wider [kSafePeriodMin, kSafePeriodMax] (chip, vsmp).
  kMotionThenSafety,
  // Every move (glide, drift, vibrato, step, chord note) keeps them within the range (xnes).
  kEveryMove,
};

template <typename R>
concept ChipStyleRules = requires {
  // A mono note after a release glides from the last pitch too (chip); otherwise only a note
  // that follows a held one glides (vsmp, xnes: a voice is "fresh" after a release).
  { R::kGlideAfterRelease } -> std::convertible_to<bool>;
  // A step that opens a closed gate starts the phase at 0 (chip, xnes); otherwise the phase
  // runs on (vsmp: the sample position).
  { R::kPhaseRestartsWithGate } -> std::convertible_to<bool>;
  // A slide that cannot start (0 frames) ends a glide under way (xnes); otherwise the glide
  // runs on (chip, vsmp).
  { R::kFailedSlideEndsGlide } -> std::convertible_to<bool>;
  { R::kPeriodRange } -> std::convertible_to<PeriodRange>;
  { R::kPeriodMin } -> std::convertible_to<float>;
  { R::kPeriodMax } -> std::convertible_to<float>;
} && (R::kPeriodRange == PeriodRange::kEveryMove || requires {
  { R::kSafePeriodMin } -> std::convertible_to<float>;
  { R::kSafePeriodMax } -> std::convertible_to<float>;
});

}  // namespace zek
