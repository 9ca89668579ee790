/*
 * Judges whether a file's permissions let anyone beyond its owner and the administrators change
 * it, by reading its DACL and checking each allow entry that applies to the file itself. When the
 * DACL cannot be read, the result is kUnknown and the system code goes to `error`, which is left
 * untouched otherwise. A missing DACL, or any broad group holding a changing right, yields
 * kOpenToOthers; otherwise the result is kGuarded.
 */
#include <windows.h>
// After windows.h, whose types they use.
#include <aclapi.h>

#include "platform/file_trust.h"
#include "platform/win32/wide_text.h"

namespace vormlift {

namespace {

// Rights that let the holder put other content or other permissions on the file.
constexpr ACCESS_MASK kChangingRights = FILE_WRITE_DATA | FILE_APPEND_DATA | WRITE_DAC | WRITE_OWNER | DELETE |
                                        GENERIC_WRITE | GENERIC_ALL;

// Whether `sid` stands for people beyond the owner and the administrators.
bool IsBroadGroup(PSID sid) {
    static const WELL_KNOWN_SID_TYPE kBroad[] = {WinWorldSid, WinAuthenticatedUserSid, WinBuiltinUsersSid,
                                                 WinBuiltinGuestsSid, WinAnonymousSid, WinInteractiveSid};
    for (const WELL_KNOWN_SID_TYPE type : kBroad) {
        // Stops at the first of the six types that matches.
        if (IsWellKnownSid(sid, type)) return true;
    }
    return false;
}

}  // namespace

FileTrust CheckFileTrust(const std::string& path, std::uint32_t& error) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const std::wstring wide = WidePath(path);
    const DWORD result = GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                               nullptr, &dacl, nullptr, &descriptor);
    if (result != ERROR_SUCCESS) {
        error = result;
        return FileTrust::kUnknown;
    }
    // A null DACL puts no limit on access, so the file counts as open before any entry is read.
    FileTrust trust = dacl == nullptr ? FileTrust::kOpenToOthers : FileTrust::kGuarded;
    for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount && trust == FileTrust::kGuarded; ++i) {
        void* entry = nullptr;
        if (!GetAce(dacl, i, &entry)) continue;
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        // Deny entries are skipped, and so are inherit-only ones, which apply only to children:
        // neither adds rights to this file.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE) != 0) continue;
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
        // The SID is stored inside the entry itself, starting at SidStart.
        PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        if ((allowed->Mask & kChangingRights) != 0 && IsBroadGroup(sid)) trust = FileTrust::kOpenToOthers;
    }
    // The DACL points into the descriptor, so the descriptor is freed only after the loop.
    LocalFree(descriptor);
    return trust;
}

}  // namespace vormlift
