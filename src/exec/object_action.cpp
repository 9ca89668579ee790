// The action of an object, from its text.
#include "exec/object_action.h"

namespace vormlift {

ObjectAction ObjectActionOf(const std::string& text) {
    if (text == "move") return ObjectAction::kMove;
    if (text == "delete") return ObjectAction::kDelete;
    if (text == "unzip") return ObjectAction::kUnzip;
    return ObjectAction::kCopy;
}

const char* NameOf(ObjectAction action) {
    switch (action) {
        case ObjectAction::kMove: return "move";
        case ObjectAction::kDelete: return "delete";
        case ObjectAction::kUnzip: return "unzip";
        case ObjectAction::kCopy: break;
    }
    return "copy";
}

}  // namespace vormlift
