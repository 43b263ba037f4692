#pragma once
// What glibc answers for names from a hosts file of the test's own: getent
// run in a private mount namespace where the file is bound over
// /etc/hosts and an nsswitch.conf saying "hosts: files" over the
// machine's, so no name server is asked. A test peer: without getent or
// unshare (or leave to make a namespace) the answers are an error, which
// fails the test. Test thread only.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "framework/core/test/file.fixtures.h"

namespace pagetest {

struct GlibcAnswer {
  std::string ipv4;   // getent ahostsv4's first address, "" for none
  std::string hosts;  // getent hosts' first address, "" for none
};

// glibc's answers for `names` (words, without blanks) from the hosts file
// at `hosts`, in their order (getent hosts' only when `hosts_too`); empty,
// with `error` saying why, when getent could not be run so.
inline std::vector<GlibcAnswer> GlibcHostsAnswers(const std::string& hosts, const std::vector<std::string>& names,
                                                  std::string* error, bool hosts_too = true) {
  filetest::TempDir dir;
  std::string listed;
  for (const std::string& name : names) listed += name + "\n";
  filetest::WriteFile(dir / "names", listed);
  filetest::WriteFile(dir / "nsswitch.conf", "hosts: files\n");
  // Each name's two answers on a line: "IPV4 HOSTS" (each "-" for none).
  filetest::WriteFile(dir / "ask.sh",
                      "set -e\n"
                      "command -v getent >/dev/null || { echo 'no getent' >&2; exit 3; }\n"
                      "mount --make-rprivate /\n"
                      "mount --bind \"$1\" /etc/hosts\n"
                      "mount --bind \"$2/nsswitch.conf\" /etc/nsswitch.conf\n"
                      "while IFS= read -r name; do\n"
                      "  v4=$(getent ahostsv4 -- \"$name\" | { read -r a rest || true; echo \"${a:--}\"; })\n"
                      "  any=-\n"
                      "  [ \"$3\" = no ] || any=$(getent hosts -- \"$name\" | { read -r a rest || true; echo \"${a:--}\"; })\n"
                      "  echo \"$v4 $any\"\n"
                      "done < \"$2/names\"\n");
  // Root makes the namespace itself; anyone else in a user namespace.
  const std::string command = std::string("unshare ") + (geteuid() == 0 ? "-m" : "-rm") + " sh " + dir / "ask.sh" +
                              " '" + hosts + "' '" + dir.path() + "' " + (hosts_too ? "yes" : "no") + " 2>&1";
  FILE* out = popen(command.c_str(), "r");
  if (!out) {
    *error = "unshare could not be started";
    return {};
  }
  std::string said;
  char block[4096];
  for (size_t n; (n = fread(block, 1, sizeof block, out)) > 0;) said.append(block, n);
  const int status = pclose(out);
  std::vector<GlibcAnswer> answers;
  size_t start = 0;
  while (start < said.size()) {
    size_t end = said.find('\n', start);
    if (end == std::string::npos) end = said.size();
    const std::string line = said.substr(start, end - start);
    start = end + 1;
    const size_t space = line.find(' ');
    if (space == std::string::npos) break;
    GlibcAnswer answer{line.substr(0, space), line.substr(space + 1)};
    for (std::string* a : {&answer.ipv4, &answer.hosts})
      if (*a == "-") a->clear();
    answers.push_back(answer);
  }
  if (status != 0 || answers.size() != names.size()) {
    *error = "getent in a mount namespace of its own (" + command + ") ended with " + std::to_string(status) +
             " after " + std::to_string(answers.size()) + " of " + std::to_string(names.size()) + " answers: " + said;
    return {};
  }
  return answers;
}

}  // namespace pagetest
