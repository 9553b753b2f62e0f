/*
 * Each hostile entry gets its own route and content, and the route is remembered so that the
 * requests made to all of them can be summed after a run.
 */
#include "hostile_run_fixture.h"

std::map<std::string, std::string> HostileRunFixture::Outside() const {
    std::map<std::string, std::string> tree = TreeOf(launcher.root().path().string());
    for (auto it = tree.begin(); it != tree.end();) {
        // The slash in the prefix keeps a sibling such as "launcher2" in the tree.
        it = it->first == "launcher" || it->first.rfind("launcher/", 0) == 0 ? tree.erase(it) : std::next(it);
    }
    return tree;
}

std::string HostileRunFixture::Hostile(const std::string& path) {
    const std::string tag = "/hostile/" + std::to_string(m_paths.size());
    const std::string content = "written through " + path + "\n";
    Serve(tag, content);
    m_paths.push_back(tag);
    return EntryFor(content, path, tag);
}

int HostileRunFixture::HostileRequests() const {
    int count = 0;
    for (const std::string& path : m_paths) {
        count += Requested(path);
    }
    return count;
}
