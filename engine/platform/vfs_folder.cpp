#include "engine/platform/vfs_folder.h"

#include "engine/platform/vfs.h"

#include <vector>

bool VfsFolder::mayHold(const std::string& name)
{
    if (name.find_first_of("/\\") != std::string::npos)
        return true;
    if (++lookups_ == kLookupsBeforeListing + 1) {
        std::vector<std::string> names;
        listed_ = vfs_listDirectory(directory_.c_str(), &names);
        names_.insert(names.begin(), names.end());
    }
    return !listed_ || names_.count(vfs_foldName(name)) > 0;
}
