// Handing the frame's tile loads to the local tile server.
#include <algorithm>

#include "framework/core/global.h"
#include "framework/core/system/memory.h"
#include "interfaces/localserver.h"
#include "interfaces/resource.h"
#include "quillmoor/client/planet/planet.h"

namespace {

bool Composite() {
  static const bool composite = global::rscmgr && global::rscmgr->GetGlobal("local_composite", "") == "true";
  return composite;
}

}  // namespace

void Planet::PushLoadRequests() {
  const bool composite = Composite();
  qm::rawarray<base::LoadData>& list = m_load_list[0];
  // Largest projected size last, so it is issued first.
  std::stable_sort(list.begin(), list.end(), [](const base::LoadData& a, const base::LoadData& b) {
    return a.m_node->m_projected_size < b.m_node->m_projected_size;
  });
  ILocalServer* server = global::local_server;
  while (!list.empty()) {
    const base::LoadData load = list.back();
    list.pop_back();
    // The server owns the processor from the call on; the slot it holds
    // may come back inside the call (a paused server refuses at once).
    IPostProcessor* processor = load.m_processor;
    if (load.m_kind != base::LoadData::kLayer)
      processor = mem::make<base::ENode::PostProcessor>(static_cast<base::ENode*>(load.m_node), load.m_stack,
                                                        load.m_kind == base::LoadData::kElevation);
    processor->m_priority = base::ENode::load_priority++;
    if (!server) {
      // Without a server no load can run: give the slot back at once.
      CancelPostProcessor(processor);
    } else if (load.m_kind == base::LoadData::kLayer) {
      server->LoadLayer(load.m_node, load.m_layer ? load.m_layer : "", load.m_version, load.m_flag != 0, processor);
    } else {
      server->LoadImagery(load.m_node, load.m_stack, load.m_kind == base::LoadData::kElevation, processor, composite);
    }
  }
}
