#pragma once

namespace vormlift {

/// A descriptor that becomes readable (and stays so) once a stop was asked for, to be polled
/// beside another one; -1 while no stop request is installed.
int StopRequestDescriptor();

}  // namespace vormlift
