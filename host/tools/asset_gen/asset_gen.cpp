// Build-time generator of the embedded asset table.
//
// Walks a built web client, compresses every distinct file with Brotli into
// one blob, and writes a C++ source holding the sorted key table, the script
// hashes and an `.incbin` of the blob. Identical files are stored once. The
// blob is pulled in by the assembler so that a 20 MB web build does not turn
// into a giant initializer the compiler has to parse.
//
// usage: velmor-asset-gen --dist DIR --out-cpp FILE --out-blob FILE
//                         --function NAME [--quality 0-11]
#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Options {
  fs::path dist;
  fs::path out_cpp;
  fs::path out_blob;
  std::string function;
  int quality = 11;
};

struct FileEntry {
  std::string key;
  std::size_t content = 0;  // index into the distinct contents
};

struct Content {
  std::string bytes;
  std::string compressed;
  std::uint32_t offset = 0;
};

[[noreturn]] void fail(const std::string& message) {
  std::cerr << "velmor-asset-gen: " << message << "\n";
  std::exit(1);
}

Options parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) fail("missing value for " + arg);
      return argv[++i];
    };
    if (arg == "--dist")
      o.dist = value();
    else if (arg == "--out-cpp")
      o.out_cpp = value();
    else if (arg == "--out-blob")
      o.out_blob = value();
    else if (arg == "--function")
      o.function = value();
    else if (arg == "--quality")
      o.quality = std::stoi(value());
    else
      fail("unknown argument " + arg);
  }
  if (o.dist.empty() || o.out_cpp.empty() || o.out_blob.empty() || o.function.empty()) {
    fail("usage: --dist DIR --out-cpp FILE --out-blob FILE --function NAME [--quality N]");
  }
  if (o.quality < 0 || o.quality > 11) fail("quality must be 0 to 11");
  return o;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read " + path.string());
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string sha256(const std::string& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

std::string script_hash(const std::string& digest) {
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, reinterpret_cast<const unsigned char*>(digest.data()), digest.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  return std::string("'sha256-") + b64 + "'";
}

std::string compress(const std::string& bytes, int quality) {
  std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
  if (size == 0) size = bytes.size() + 1024;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    fail("brotli compression failed");
  }
  out.resize(size);
  return out;
}

// A C++ string literal holding `text` byte for byte.
std::string cpp_literal(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f && c != '?') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out + "\"";
}

// A string for the assembler's .incbin directive.
std::string asm_literal(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '"' || c == '\\') out += "\\\\\\";
    out += c;
  }
  return out;
}

void write_file(const fs::path& path, const std::string& content) {
  fs::path tmp = path;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) fail("cannot write " + tmp.string());
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) fail("cannot write " + tmp.string());
  }
  fs::rename(tmp, path);
}

}  // namespace

int main(int argc, char** argv) {
  Options opt = parse_options(argc, argv);
  if (sodium_init() < 0) fail("libsodium failed to start");
  if (!fs::is_directory(opt.dist)) fail("not a folder: " + opt.dist.string());

  std::vector<FileEntry> files;
  std::vector<Content> contents;
  std::map<std::string, std::size_t> by_digest;
  std::vector<std::string> digests;

  std::vector<fs::path> paths;
  for (const auto& item : fs::recursive_directory_iterator(opt.dist)) {
    if (item.is_regular_file()) paths.push_back(item.path());
  }
  for (const auto& path : paths) {
    FileEntry entry;
    entry.key = "/";
    entry.key += fs::relative(path, opt.dist).generic_string();
    std::string bytes = read_file(path);
    if (bytes.size() > UINT32_MAX) fail("file too large: " + path.string());
    std::string digest = sha256(bytes);
    auto [it, inserted] = by_digest.emplace(digest, contents.size());
    if (inserted) {
      contents.push_back(Content{std::move(bytes), {}, 0});
      digests.push_back(digest);
    }
    entry.content = it->second;
    files.push_back(std::move(entry));
  }
  std::sort(files.begin(), files.end(), [](const FileEntry& a, const FileEntry& b) { return a.key < b.key; });

  // Compress the distinct contents in parallel; q11 is slow on a large build.
  std::atomic<std::size_t> next{0};
  unsigned workers = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> pool;
  for (unsigned w = 0; w < workers; ++w) {
    pool.emplace_back([&] {
      for (std::size_t i = next++; i < contents.size(); i = next++) {
        contents[i].compressed = compress(contents[i].bytes, opt.quality);
      }
    });
  }
  for (auto& t : pool) t.join();

  std::string blob;
  for (auto& c : contents) {
    if (blob.size() + c.compressed.size() > UINT32_MAX) fail("asset blob exceeds 4 GiB");
    c.offset = static_cast<std::uint32_t>(blob.size());
    blob += c.compressed;
  }

  const std::string blob_symbol = "velmor_asset_blob_" + opt.function;
  std::ostringstream cpp;
  cpp << "// Generated by velmor-asset-gen from " << opt.dist.generic_string() << "; do not edit.\n"
      << "#include \"assets/embedded_assets.h\"\n\n"
      << "__asm__(\".section .rodata\\n\"\n"
      << "        \".balign 16\\n\"\n"
      << "        \".globl " << blob_symbol << "\\n\"\n"
      << "        \".hidden " << blob_symbol << "\\n\"\n"
      << "        \".type " << blob_symbol << ", @object\\n\"\n"
      << "        \"" << blob_symbol << ":\\n\"\n"
      << "        \".incbin \\\"" << asm_literal(fs::absolute(opt.out_blob).generic_string()) << "\\\"\\n\"\n"
      << "        \".byte 0\\n\"\n"
      << "        \".size " << blob_symbol << ", " << blob.size() + 1 << "\\n\"\n"
      << "        \".previous\\n\");\n\n"
      << "extern \"C\" __attribute__((visibility(\"hidden\"))) const unsigned char " << blob_symbol << "[];\n\n"
      << "namespace {\n\n"
      << "constexpr velmor::AssetEntry kEntries[] = {\n";
  for (const auto& f : files) {
    const Content& c = contents[f.content];
    cpp << "    {" << cpp_literal(f.key) << ", " << c.offset << "u, " << c.compressed.size() << "u, " << c.bytes.size()
        << "u},\n";
  }
  if (files.empty()) cpp << "    {\"\", 0u, 0u, 0u},\n";
  cpp << "};\n\n";

  std::vector<std::string> hashes;
  for (const auto& f : files) {
    if (f.key.size() >= 3 && f.key.compare(f.key.size() - 3, 3, ".js") == 0) {
      hashes.push_back(script_hash(digests[f.content]));
    }
  }
  cpp << "constexpr std::string_view kScriptHashes[] = {\n";
  for (const auto& h : hashes) cpp << "    " << cpp_literal(h) << ",\n";
  if (hashes.empty()) cpp << "    \"\",\n";
  cpp << "};\n\n"
      << "}  // namespace\n\n"
      << "namespace velmor {\n\n"
      << "const EmbeddedAssets& " << opt.function << "() {\n"
      << "  static const EmbeddedAssets assets{\n"
      << "      std::span<const AssetEntry>(kEntries, " << files.size() << "),\n"
      << "      " << blob_symbol << ",\n"
      << "      std::span<const std::string_view>(kScriptHashes, " << hashes.size() << "),\n"
      << "      {},\n"
      << "  };\n"
      << "  return assets;\n"
      << "}\n\n"
      << "}  // namespace velmor\n";

  write_file(opt.out_blob, blob);
  write_file(opt.out_cpp, cpp.str());
  std::cout << "velmor-asset-gen: " << files.size() << " files, " << contents.size() << " stored values, "
            << blob.size() << " compressed bytes, " << hashes.size() << " script hashes\n";
  return 0;
}
