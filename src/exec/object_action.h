#pragma once

#include <string>

namespace vormlift {

/// What an object does, decided once from its `action` text.
enum class ObjectAction { kCopy, kMove, kDelete, kUnzip };

/// The action the text of `object/action` (stored in lower case) names: "move", "delete" and
/// "unzip" their own; anything else, no text included, copies, as the job file's rules say.
ObjectAction ObjectActionOf(const std::string& text);

/// The word the support log names `action` by.
const char* NameOf(ObjectAction action);

}  // namespace vormlift
