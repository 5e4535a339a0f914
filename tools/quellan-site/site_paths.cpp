#include "site_paths.hpp"

#include <algorithm>
#include <string>

#include "remote_layout.hpp"

namespace quellan::site {

namespace {

constexpr std::size_t CHUNK_ID_LENGTH = 64;

}  // namespace

std::filesystem::path download_dir(const std::filesystem::path& site) { return site / "download"; }

std::filesystem::path chunk_store_dir(const std::filesystem::path& site) {
  return download_dir(site) / "chunks";
}

std::filesystem::path chunk_file(const std::filesystem::path& site, std::string_view id) {
  // The web location and the disk location are the same relative text.
  return download_dir(site) / chunk_location(id);
}

std::filesystem::path manifest_file(const std::filesystem::path& site, Platform platform) {
  return download_dir(site) / manifest_location(platform);
}

PathRules path_rules_for(Platform platform) {
  return platform == Platform::WindowsX86_64 ? PathRules::Windows : PathRules::SlashOnly;
}

bool is_chunk_id(std::string_view text) {
  return text.size() == CHUNK_ID_LENGTH && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

}  // namespace quellan::site
