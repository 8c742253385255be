// Moving a set of new files from a staging folder to their names in an existing folder.
#pragma once

#include <string>
#include <vector>

namespace mosaic {

// Puts staging_folder/names[i] at target_folder/names[i] for every i and moves every target_folder/displaced[j]
// out of the way (into `aside_folder`, made inside the staging folder), all or nothing: on any failure the target
// folder holds exactly what it held before, and the error raised names final paths only.
void CommitSet(const std::string& staging_folder, const std::string& target_folder,
               const std::vector<std::string>& names, const std::vector<std::string>& displaced,
               const std::string& aside_folder);

}  // namespace mosaic
