// The update run against hostile manifests, for the reliability tests: entries whose payloads would
// land somewhere they must not, and the tree outside the launcher's directory to compare before and
// after the run.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "run_fixture.h"

class HostileRunFixture : public RunFixture {
  protected:
    // The tree outside the launcher's directory (TreeOf over the temporary tree, less the launcher's).
    std::map<std::string, std::string> Outside() const;

    // An entry for `path` whose payload, distinct per entry, is served and would match if written.
    std::string Hostile(const std::string& path);

    // How many of the hostile payloads were downloaded.
    int HostileRequests() const;

  private:
    std::vector<std::string> m_paths;  // where each hostile payload is served
};
