#pragma once

#include <string>

namespace vormlift {

/// What an object does, decided once from its `action` text.
enum class ObjectAction { kCopy, kMove, kDelete, kUnzip };

/// One row of the action table: what the runner and the journal need to know of an action.
struct ActionInfo {
    ObjectAction action;
    const char* name;    ///< its text in the job file, and its word in the support log
    bool changesSource;  ///< it takes its source away: the source's place is synced and is a journal root
    bool changesTarget;  ///< it writes at its target
};

/// The action the text of `object/action` (stored in lower case) names: "move", "delete" and
/// "unzip" their own; anything else, no text included, copies, as the job file's rules say.
ObjectAction ObjectActionOf(const std::string& text);

/// The row of `action` in the action table.
const ActionInfo& InfoOf(ObjectAction action);

/// The word the support log names `action` by.
inline const char* NameOf(ObjectAction action) { return InfoOf(action).name; }

}  // namespace vormlift
