#pragma once
// The pages of the reference set (reference/boxes/*.json name each one's
// page, a path of its own or one below reference/, and the width the
// browser laid it out at), for tests that lay every one out. Any thread;
// returns what it read.
#include <dirent.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "framework/pinwheel/platform/page/test/page.fixture.h"

namespace pagetest {

struct ReferencePage {
  std::string name, path;
  int width = 0;
};

inline std::vector<ReferencePage> ReferencePages(const std::string& reference) {
  std::vector<ReferencePage> pages;
  DIR* boxes = opendir((reference + "/boxes").c_str());
  if (!boxes) return pages;
  while (const dirent* entry = readdir(boxes)) {
    const std::string name = entry->d_name;
    if (name.size() < 5 || name.compare(name.size() - 5, 5, ".json") != 0) continue;
    const nlohmann::json fixture = nlohmann::json::parse(ReadFile(reference + "/boxes/" + name));
    const std::string page = fixture["page"];
    pages.push_back({name, page[0] == '/' ? page : reference + "/" + page, fixture["width"].get<int>()});
  }
  closedir(boxes);
  return pages;
}

}  // namespace pagetest
