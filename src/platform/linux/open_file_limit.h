#pragma once

// The number of files this process may hold open.
namespace vormlift::posix {

/// Raises the soft limit of open files towards the hard one (up to 8192), so that copies and
/// archive entries can be written far ahead of the one that takes its name; a refusal keeps
/// the limit there was. Call once at start, before other threads run.
void RaiseOpenFileLimit();

/// Gives a started program the limit this process was given. Safe between fork and exec.
void RestoreOpenFileLimit();

}  // namespace vormlift::posix
