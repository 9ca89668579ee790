// The action table: every action the job file knows, in one place.
#include "exec/object_action.h"

namespace vormlift {

namespace {

constexpr ActionInfo kActions[] = {
    {ObjectAction::kCopy, "copy", false, true},
    {ObjectAction::kMove, "move", true, true},
    {ObjectAction::kDelete, "delete", true, false},
    {ObjectAction::kUnzip, "unzip", false, true},
};

}  // namespace

ObjectAction ObjectActionOf(const std::string& text) {
    for (const ActionInfo& info : kActions) {
        if (text == info.name) return info.action;
    }
    return ObjectAction::kCopy;
}

const ActionInfo& InfoOf(ObjectAction action) {
    for (const ActionInfo& info : kActions) {
        if (info.action == action) return info;
    }
    return kActions[0];
}

}  // namespace vormlift
