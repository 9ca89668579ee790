// The texts every progress window shows alike.
#include "platform/progress_window.h"

namespace vormlift {

std::string ObjectCounter(const ProgressState& state) {
    return "Objekt " + std::to_string(state.objectNumber) + " von " + std::to_string(state.objectCount);
}

std::string ObjectLine(const ProgressState& state) {
    // Before the first object (number 0) only the count shows, e.g. "Objekte: 6".
    if (state.objectNumber == 0) return "Objekte: " + std::to_string(state.objectCount);
    return ObjectCounter(state) + ": " + state.object;
}

std::string DetailLine(const ProgressState& state) {
    // A waiting text wins over the file name.
    if (!state.waiting.empty()) return state.waiting;
    return "Datei: " + state.file;
}

std::string SharePercent(const ProgressState& state) {
    // The share is capped at kShareScale and the division truncates: 437 gives 437*100/1000 = 43,
    // "43 %", while 1200 is capped to 1000 and gives "100 %".
    const unsigned share = state.share < ProgressState::kShareScale ? state.share : ProgressState::kShareScale;
    return std::to_string(share * 100 / ProgressState::kShareScale) + " %";
}

}  // namespace vormlift
