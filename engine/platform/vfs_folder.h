// VfsFolder: the names one folder holds, for looking up many files of which most are
// missing (a lightmap for each mesh of a scene) without a failed open for each.
//
// The first few lookups are answered "may be there" without listing anything, so
// that a scene of a few meshes next to a folder of thousands of files lists nothing;
// after that the folder is listed once (vfs_listDirectory). In an archive, or when
// the folder cannot be listed, every name may be there. Names with a folder part
// are never ruled out.
#pragma once

#include <string>
#include <unordered_set>

class VfsFolder {
public:
    static constexpr int kLookupsBeforeListing = 2;

    explicit VfsFolder(std::string directory) : directory_(std::move(directory)) {}

    // False only when the folder certainly holds no file of this name, in any case.
    bool mayHold(const std::string& name);

private:
    std::string directory_;
    int lookups_ = 0;
    bool listed_ = false;
    std::unordered_set<std::string> names_;     // folded
};
