// The downloads that stopped early, kept under data/partial/ so that a later attempt asks only for
// the rest. The one owner of that directory: it finds what an earlier run left when it is made,
// keeps its index, removes what no current entry can use, and holds the total size to a bound.
//
// The bound is the launcher's own budget, raised to the largest size a manifest entry of this run
// declares; what a server says about its lengths never raises it. A download's file may grow only to
// the room the other parts leave within the bound, and room is made before it starts.
//
// On disk (every name the launcher's own, in data/partial/):
//   index        text, one record per line after the version line; oldest first:
//                  lorvane-partial 1
//                  part <key> <length> <digest> <url> etag <value>
//                  part <key> <length> <digest> <url> last-modified <value to the end of the line>
//                  part <key> <length> <digest> <url> none
//                <length> is the whole file's size as the server gave it, 0 when it did not. A part
//                is recorded before its file is made, so every part file has a record; one whose
//                server sent no validator ("none") is never continued and goes at the next start.
//   index.new    the next index while it is written; taken over when a kill left no index
//   <key>.part   the bytes that arrived, from the file's start; <key> is 16 hexadecimal digits
//                derived from the digest and the URL
// A part is tied to the entry's expected digest and URL and to the validator its server sent, so a
// part is only ever continued for the same entry, and only while the server's file is unchanged.
// An index this reader does not understand (another version, a line it cannot read, or no file of the
// launcher's own: platform/own_file.h) is not guessed at: the directory goes with everything in it. A
// part that is no file of the launcher's own is dropped, and anything but a directory in the
// directory's place is removed as it stands, never followed.
//
// Several downloads may be in flight at once, each on its own thread: every call is safe from any of
// them. A part in flight is never removed by another download's room or budget, it counts at the room
// it was given, and a download that finds no room beside those in flight keeps nothing.
//
// Used by the update run's threads while the run holds the update lock.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// One download's place in the store.
struct PartialSlot {
    std::string key;
    std::string partPath;  // empty when no record could be written: then nothing is kept
    std::string digest;
    std::string url;
    std::string validator;  // "etag <value>" or "last-modified <value>"; empty: cannot be continued
    uint64_t length = 0;    // the whole file's size, 0 when unknown
    uint64_t size = 0;      // bytes in the part file
    bool inFlight = false;  // this slot holds its key until Keep or Complete
};

class PartialDownloads {
  public:
    // `directory` ends with a separator. Reads the index an earlier run left, or clears the
    // directory when there is none it understands. `budget` bounds the parts' total size; the
    // largest declared size of an entry of this run raises it.
    PartialDownloads(std::string directory, uint64_t budget);

    // The slot of this entry: its kept part when there is one, or a new empty one. While another
    // download of the same digest and URL is in flight, a slot without a part: nothing of it is kept.
    PartialSlot Take(const std::string& digest, const std::string& url);
    // Writes the slot's record; called before the bytes it describes are written. When the record
    // cannot be written, the slot loses its part path: its bytes then go straight to their place.
    void Record(PartialSlot& slot);
    // Before the slot's body is received: removes other parts, those no entry of this run took first,
    // oldest first, until the room left beside them holds `payloadSize` or, when the manifest does not
    // give it, `announced` (the server's length, 0 when unknown), each up to the whole bound. Parts in
    // flight are not removed and count at their room; when they leave too little, the slot loses its
    // part (its record and bytes go, and it starts afresh without one).
    void MakeRoom(PartialSlot& slot, std::optional<uint64_t> payloadSize, uint64_t announced);
    // A write failed (a full disk): removes every part but `keepKey`'s and those in flight (empty: every
    // other part) so that the
    // manifest, an install and the next download find the space. True when anything was removed.
    bool GiveBackSpace(const std::string& keepKey);
    // Sets the slot's size to what its part file holds now.
    void Measure(PartialSlot& slot) const;
    // The download ended early: keeps its bytes for the next attempt when they can be continued
    // (else removes them), then holds the total to the bound.
    void Keep(PartialSlot slot);
    // The download is whole: its part goes to `destination` (replacing a file there). False when it
    // could not be moved; the part is gone either way.
    bool Complete(const PartialSlot& slot, const std::string& destination);
    // After a whole walk of the manifest: removes every part that no entry of this run took.
    void RemoveUnused();

  private:
    struct Entry {
        PartialSlot slot;
        bool used = false;  // taken by an entry of this run
    };

    void Release(const PartialSlot& slot);  // the slot's key is no longer in flight
    bool InFlight(const std::string& key) const;
    bool Load(const std::string& indexPath);
    bool Save();
    void Put(const PartialSlot& slot);
    void Drop(const std::string& key);  // the record and its part file
    void HoldToBudget();
    uint64_t Bound() const;
    // Removes other parts than `keepKey`'s, unused ones first, oldest first, until theirs and
    // `reserved` fit the bound; returns their total.
    uint64_t FitOthers(const std::string& keepKey, uint64_t reserved);

    std::string m_directory;
    uint64_t m_budget;
    uint64_t m_largestDeclared = 0;              // the largest payload size an entry of this run declared
    std::vector<Entry> m_entries;                // oldest first
    std::map<std::string, uint64_t> m_inFlight;  // key of each download under way, and its room
    std::mutex m_lock;                           // guards everything above, and the files of the directory
};
