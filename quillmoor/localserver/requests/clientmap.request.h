#pragma once
// Brings the imagery coverage map up to date at each server start: merges a
// patch found in the cache folder into the clientmap, drops the cached tiles
// of the stacks that held a replaced map, loads the clientmap into the
// server's coverage map, and tells the main thread ("LocalServer.Clientmap").
#include "quillmoor/localserver/requests/request.h"

namespace server {

// Below the cache folder; ".shp", ".shx" and ".dbf" are added.
extern const char* const g_clientmap_file;
extern const char* const g_clientmap_update_file;

class LocalClientmapRequest : public ILocalServerRequest {
 public:
  LocalClientmapRequest();

  bool Start() override;
  bool Update() override;
  void Finish() override;

  bool m_valid = true;

 private:
  // Merges the patch at `patch` into the clientmap at `main`; false leaves
  // the clientmap as it was.
  bool Merge(const qm::string& main, const qm::string& patch);
};

// Deletes every imagery tile ("*.eif") in `folder` and its subfolders; the
// folders stay.
void KillImageryFolder(const qm::string& folder);

// Empties the stack folders below `folder` whose name contains `map`: a
// literal search, so a map name with characters special to patterns works.
void KillStacksHolding(const qm::string& folder, const qm::string& map);

}  // namespace server
