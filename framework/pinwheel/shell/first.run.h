#pragma once
// The first-run data: the bundle's init_app_data.zip unpacked into
// HOME/Documents once, marked done by HOME/Documents/initialized.bin written
// last. Main thread, before the core starts.
#include <string>

namespace shell {

// Unpacks unless the marker exists (or `force`). False with `error` naming
// the archive and the entry (or the marker) when anything could not be
// made; no marker is written then, so the next start unpacks again.
bool UnpackDataFilesIfNeeded(const std::string& bundle, const std::string& home, bool force, std::string& error);

}  // namespace shell
