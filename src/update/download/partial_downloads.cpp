#include "update/download/partial_downloads.h"

#include "platform/directories.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <sstream>

#include "platform/file_operations.h"
#include "platform/file_tree.h"
#include "platform/own_file.h"
#include "update/state/working_files.h"
#include "util/paths.h"

namespace {

const char kVersionLine[] = "lorvane-partial 1";

// A stable name for the pair: FNV-1a over the digest, a separator and the URL.
std::string KeyOf(const std::string& digest, const std::string& url) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : digest + '\n' + url) {
        hash = (hash ^ c) * 0x100000001b3ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// A part that is not a file of the launcher's own (a link, a second name of a file elsewhere, a FIFO)
// holds nothing to continue: it is dropped, and its name removed as it stands.
uint64_t FileLength(const std::string& path) {
    uint64_t size = 0;
    return OwnFileSize(path, size) ? size : 0;
}


bool IsKey(const std::string& text) {
    return text.size() == 16 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// One record line after "part"; false for anything this version does not write.
bool ParseRecord(std::istringstream& fields, PartialSlot& slot) {
    std::string length, kind;
    if (!(fields >> slot.key >> length >> slot.digest >> slot.url >> kind) || !IsKey(slot.key) ||
        length.empty() || length.size() > 19 || length.find_first_not_of("0123456789") != std::string::npos ||
        slot.key != KeyOf(slot.digest, slot.url)) {
        return false;
    }
    slot.length = std::stoull(length);
    if (kind == "none") {
        return fields.peek() == std::char_traits<char>::eof();
    }
    if (kind != "etag" && kind != "last-modified") {
        return false;
    }
    std::string value;
    if (fields.get() != ' ' || !std::getline(fields, value) || value.empty()) {
        return false;
    }
    slot.validator = kind + " " + value;
    return true;
}

}  // namespace

PartialDownloads::PartialDownloads(std::string directory, uint64_t budget)
    : m_directory(std::move(directory)), m_budget(budget) {
    const std::string index = m_directory + "index";
    const std::string next = m_directory + "index.new";
    // Anything but a real directory in its place (a link, a junction, a file, a FIFO) is removed as it
    // stands, never entered: what a link leads to is not the launcher's to clear.
    const PathKind kind = KindOf(m_directory);
    if (kind != PathKind::kDirectory && kind != PathKind::kNothing) {
        RemoveTree(m_directory);
    }
    bool understood = false;
    if (KindOf(index) != PathKind::kNothing) {
        understood = Load(index);
        RemoveFile(next);  // a save that a kill stopped before it took the index's place
    } else if (KindOf(next) != PathKind::kNothing) {
        understood = Load(next);  // complete: the old index goes only once this one is written
    }
    if (!understood) {
        m_entries.clear();
        RemoveTree(m_directory);
    }
    // Parts that cannot be continued, or hold nothing, go now.
    std::vector<std::string> useless;
    for (Entry& entry : m_entries) {
        entry.slot.partPath = m_directory + entry.slot.key + ".part";
        entry.slot.size = FileLength(entry.slot.partPath);
        if (entry.slot.validator.empty() || entry.slot.size == 0) {
            useless.push_back(entry.slot.key);
        }
    }
    for (const std::string& key : useless) {
        Drop(key);
    }
    Save();
}

PartialSlot PartialDownloads::Take(const std::string& digest, const std::string& url) {
    std::lock_guard<std::mutex> hold(m_lock);
    const std::string key = KeyOf(digest, url);
    PartialSlot slot;
    slot.key = key;
    slot.digest = digest;
    slot.url = url;
    // Two downloads of one part would write one file: the second one keeps nothing.
    if (InFlight(key)) {
        return slot;
    }
    m_inFlight[key] = 0;
    for (Entry& entry : m_entries) {
        if (entry.slot.key == key && entry.slot.digest == digest && entry.slot.url == url) {
            entry.used = true;
            PartialSlot kept = entry.slot;
            kept.inFlight = true;
            return kept;
        }
    }
    slot.partPath = m_directory + key + ".part";
    slot.inFlight = true;
    return slot;
}

void PartialDownloads::Record(PartialSlot& slot) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (slot.partPath.empty()) {
        return;
    }
    Put(slot);
    if (!Save()) {
        // Without a record the bytes could not be found again: they go straight to their place.
        Drop(slot.key);
        slot.partPath.clear();
        slot.size = 0;
    }
}

void PartialDownloads::MakeRoom(PartialSlot& slot, std::optional<uint64_t> payloadSize, uint64_t announced) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (payloadSize) {
        m_largestDeclared = std::max(m_largestDeclared, *payloadSize);
    }
    if (slot.partPath.empty()) {
        return;
    }
    const uint64_t bound = Bound();
    const uint64_t wanted = std::min(bound, std::max(payloadSize ? *payloadSize : announced, slot.size));
    const size_t before = m_entries.size();
    const uint64_t others = FitOthers(slot.key, wanted);
    if (bound - others < wanted) {
        // Only parts still growing stand in the way: this download goes straight to its place.
        Drop(slot.key);
        RemoveFile(slot.partPath);
        slot.partPath.clear();
        slot.size = 0;
        slot.validator.clear();
    } else if (slot.inFlight) {
        m_inFlight[slot.key] = wanted;
    }
    if (m_entries.size() != before) {
        Save();
    }
}

bool PartialDownloads::GiveBackSpace(const std::string& keepKey) {
    std::lock_guard<std::mutex> hold(m_lock);
    std::vector<std::string> others;
    for (const Entry& entry : m_entries) {
        if (entry.slot.key != keepKey && !InFlight(entry.slot.key)) {
            others.push_back(entry.slot.key);
        }
    }
    for (const std::string& key : others) {
        Drop(key);
    }
    Save();
    return !others.empty();
}

void PartialDownloads::Measure(PartialSlot& slot) const {
    slot.size = slot.partPath.empty() ? 0 : FileLength(slot.partPath);
}

void PartialDownloads::Keep(PartialSlot slot) {
    std::lock_guard<std::mutex> hold(m_lock);
    Release(slot);
    if (slot.partPath.empty()) {
        return;
    }
    slot.size = FileLength(slot.partPath);
    if (slot.validator.empty() || slot.size == 0) {
        Drop(slot.key);
        RemoveFile(slot.partPath);
    } else {
        Put(slot);
        HoldToBudget();
    }
    Save();
}

bool PartialDownloads::Complete(const PartialSlot& slot, const std::string& destination) {
    std::lock_guard<std::mutex> hold(m_lock);
    Release(slot);
    if (slot.partPath.empty()) {
        return true;  // it was downloaded in place
    }
    // Moved before its record goes: a kill in between leaves a record whose part is gone, which the
    // next start drops, never a part without a record.
    RemoveFile(destination);
    const bool moved = RenameFile(slot.partPath, destination);
    Drop(slot.key);
    Save();
    return moved;
}

void PartialDownloads::RemoveUnused() {
    std::lock_guard<std::mutex> hold(m_lock);
    std::vector<std::string> unused;
    for (const Entry& entry : m_entries) {
        if (!entry.used && !InFlight(entry.slot.key)) {
            unused.push_back(entry.slot.key);
        }
    }
    if (unused.empty()) {
        return;
    }
    for (const std::string& key : unused) {
        Drop(key);
    }
    Save();
}

void PartialDownloads::Release(const PartialSlot& slot) {
    if (slot.inFlight) {
        m_inFlight.erase(slot.key);
    }
}

bool PartialDownloads::InFlight(const std::string& key) const {
    return m_inFlight.count(key) != 0;
}

bool PartialDownloads::Load(const std::string& indexPath) {
    std::string text;
    if (!ReadOwnFile(indexPath, std::numeric_limits<size_t>::max(), text)) {
        return false;
    }
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line) || line != kVersionLine) {
        return false;
    }
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string kind;
        Entry entry;
        if (!(fields >> kind) || kind != "part" || !ParseRecord(fields, entry.slot)) {
            return false;
        }
        for (const Entry& other : m_entries) {
            if (other.slot.key == entry.slot.key) {
                return false;
            }
        }
        m_entries.push_back(entry);
    }
    return true;
}

// Written beside the index, then put in its place; a kill at any moment leaves one whole index.
// With nothing to keep, the index and the directory go.
bool PartialDownloads::Save() {
    const std::string index = m_directory + "index";
    const std::string next = m_directory + "index.new";
    if (m_entries.empty()) {
        RemoveFile(index);
        RemoveFile(next);
        RemoveEmptyDirectory(m_directory.substr(0, m_directory.size() - 1));  // once empty
        return true;
    }
    EnsureDirectories(index);
    std::string text = std::string(kVersionLine) + "\n";
    for (const Entry& entry : m_entries) {
        const PartialSlot& slot = entry.slot;
        text += "part " + slot.key + " " + std::to_string(slot.length) + " " + slot.digest + " " + slot.url +
                " " + (slot.validator.empty() ? std::string("none") : slot.validator) + "\n";
    }
    {
        StdioFile file(OpenOwnFile(next, OwnFileAccess::kCreate));
        if (!file || std::fwrite(text.data(), 1, text.size(), file.get()) != text.size() ||
            std::fclose(file.release()) != 0) {
            RemoveFile(next);
            return false;
        }
    }
    return RenameFile(next, index);
}

// The slot's record, newest last; its part file stays.
void PartialDownloads::Put(const PartialSlot& slot) {
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&](const Entry& entry) { return entry.slot.key == slot.key; }),
                    m_entries.end());
    m_entries.push_back(Entry{slot, true});
}

void PartialDownloads::Drop(const std::string& key) {
    auto found = std::find_if(m_entries.begin(), m_entries.end(),
                              [&](const Entry& entry) { return entry.slot.key == key; });
    if (found != m_entries.end()) {
        RemoveFile(found->slot.partPath);
        m_entries.erase(found);
    }
}

uint64_t PartialDownloads::Bound() const {
    return std::max(m_budget, m_largestDeclared);
}

// Removes parts, those no entry of this run took first, oldest first, until the total fits.
void PartialDownloads::HoldToBudget() {
    FitOthers(std::string(), 0);
}

uint64_t PartialDownloads::FitOthers(const std::string& keepKey, uint64_t reserved) {
    const uint64_t bound = Bound();
    uint64_t total = 0;
    // A part still growing counts at its room: its recorded size is that of its start.
    std::map<std::string, uint64_t> counted = m_inFlight;
    for (const Entry& entry : m_entries) {
        uint64_t& size = counted[entry.slot.key];
        size = std::max(size, entry.slot.size);
    }
    for (const auto& part : counted) {
        if (part.first != keepKey) {
            total += part.second;
        }
    }
    for (bool used : {false, true}) {
        for (size_t i = 0; i < m_entries.size() && total > bound - std::min(bound, reserved);) {
            if (m_entries[i].used == used && m_entries[i].slot.key != keepKey &&
                !InFlight(m_entries[i].slot.key)) {
                total -= m_entries[i].slot.size;
                RemoveFile(m_entries[i].slot.partPath);
                m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
    }
    return total;
}
