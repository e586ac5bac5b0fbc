/*
 * Checks the user-file store, where each file is a 30-byte description followed by a payload whose
 * size depends on the extension. Each test gets a fresh root from mkdtemp with a "userdef"
 * directory inside it, and TearDown removes the whole root. Files placed in the root therefore sit
 * just outside the directory under test. Tests write with WriteUserFile, then check the raw bytes,
 * the ReadUserFile result or the ListUserFiles result. They cover padding and cutting, overwrite,
 * zero bytes, unreadable entries, refused names and failure messages.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/UserFiles.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

class UserFiles : public ::testing::Test {
 protected:
  // mkdtemp fills in the XXXXXX inside the string's own buffer, so pattern becomes the new
  // directory's path; a null return stops the test before that path is used.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "korvane-userfiles-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    dir_ = root_ / "userdef";
    fs::create_directory(dir_);
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string Dir() const { return dir_.string(); }

  // A missing file leaves the stream failed and gives an empty vector; names such as
  // "../outside.F33" reach into the root.
  Bytes FileBytes(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  void PutFile(const fs::path& path, const Bytes& bytes) const {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  // Bytes follow seed + 7·i modulo 256, so seed 3 gives 3, 10, 17, …; different seeds keep
  // payloads distinguishable.
  static Bytes Pattern(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    return bytes;
  }

  fs::path root_;
  fs::path dir_;
};

TEST_F(UserFiles, FramingPadsOrCutsTheDescriptionToThirtyBytes) {
  struct Case {
    std::string description;
    std::string stored;
  };
  // Shorter text is padded with blanks to 30 bytes, longer text is cut at 30, and leading blanks
  // stay. In the last case a cut at 30 would fall inside "é", so the head keeps the 29 x's and one
  // blank.
  const Case cases[] = {
      {"Soft edges", "Soft edges" + std::string(20, ' ')},
      {"", std::string(30, ' ')},
      {"exactly thirty characters long", "exactly thirty characters long"},
      {"a description much longer than thirty bytes", "a description much longer than"},
      {"  leading blanks stay", "  leading blanks stay" + std::string(9, ' ')},
      // A cut that would split the two-byte "é" ends before it and pads instead.
      {std::string(29, 'x') + "\xC3\xA9" + "z", std::string(29, 'x') + " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    const Bytes payload = Pattern(kFilterRecordSize, 3);
    ASSERT_TRUE(WriteUserFile(Dir(), "f", c.description, ".F33", payload));
    const Bytes file = FileBytes("f.F33");
    ASSERT_EQ(file.size(), kUserDescriptionSize + kFilterRecordSize);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 30), c.stored);
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), file.begin() + 30));
    // Each case removes its file so the next write starts from nothing.
    fs::remove(dir_ / "f.F33");
  }
}

TEST_F(UserFiles, EachKindCarriesItsPayloadAndReadsBack) {
  struct Case {
    int kind;
    std::size_t size;
  };
  // UserFileExtension maps each kind number to its extension; kinds 33 and 77 take 240-byte
  // payloads, kind 44 takes 1024.
  for (const Case c : {Case{33, 240}, Case{77, 240}, Case{44, 1024}}) {
    const std::string ext = UserFileExtension(c.kind);
    SCOPED_TRACE(ext);
    const Bytes payload = Pattern(c.size, static_cast<std::uint8_t>(c.kind));
    ASSERT_TRUE(WriteUserFile(Dir(), "  Kind  ", "Kind of " + ext, ext, payload));
    EXPECT_EQ(FileBytes("Kind" + ext).size(), 30 + c.size);  // name trimmed
    Bytes read;
    // The description read back is the stored 30-byte head, padded exactly as it was written.
    EXPECT_EQ(ReadUserFile(Dir(), "Kind" + ext, ext, true, &read),
              ("Kind of " + ext + std::string(30, ' ')).substr(0, 30));
    EXPECT_EQ(read, payload);
    // A payload of the wrong size is not written at all.
    EXPECT_FALSE(WriteUserFile(Dir(), "Wrong", "x", ext, Pattern(c.size - 1, 0)));
    EXPECT_FALSE(fs::exists(dir_ / ("Wrong" + ext)));
  }
  // An extension belonging to no kind is refused even with a payload of a valid size.
  EXPECT_FALSE(WriteUserFile(Dir(), "Other", "x", ".TXT", Pattern(240, 0)));
}

TEST_F(UserFiles, OverwriteInPlaceKeepsTheLongerFilesTail) {
  // An existing file is written over from its start and not shortened.
  Bytes old(400, 0xEE);
  PutFile(dir_ / "Same.F33", old);
  const Bytes payload = Pattern(kFilterRecordSize, 9);
  ASSERT_TRUE(WriteUserFile(Dir(), "Same", "New one", ".F33", payload));
  const Bytes file = FileBytes("Same.F33");
  ASSERT_EQ(file.size(), 400u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 30), "New one" + std::string(23, ' '));
  EXPECT_TRUE(std::equal(payload.begin(), payload.end(), file.begin() + 30));
  // The new content is 30 + 240 = 270 bytes, so bytes 270 to 399 of the old 400-byte file are
  // still 0xEE.
  EXPECT_TRUE(
      std::all_of(file.begin() + 270, file.end(), [](std::uint8_t b) { return b == 0xEE; }));

  // Saved twice under one name: the second save replaces the first.
  ASSERT_TRUE(WriteUserFile(Dir(), "Same", "Newer", ".F33", Pattern(kFilterRecordSize, 1)));
  Bytes read;
  EXPECT_EQ(ReadUserFile(Dir(), "Same.F33", ".F33", true, &read), "Newer" + std::string(25, ' '));
  EXPECT_EQ(read, Pattern(kFilterRecordSize, 1));
}

// The 'A' bytes after the zero are not part of the description, and the blanks at both ends are
// not trimmed; a lower-case ".f33" is read too.
TEST_F(UserFiles, DescriptionEndsAtTheFirstZeroByteAndKeepsBlanks) {
  Bytes file(30 + 240, 0x41);
  const std::string head = " Two  words ";
  std::copy(head.begin(), head.end(), file.begin());
  file[head.size()] = 0;
  PutFile(dir_ / "z.f33", file);
  EXPECT_EQ(ReadUserFile(Dir(), "z.f33", ".f33", false, nullptr), head);
}

TEST_F(UserFiles, UnreadableFilesGiveAQuestionMarkAndLeaveThePayload) {
  PutFile(dir_ / "short.F33", Bytes(30 + 100, 0x20));  // payload cut off
  PutFile(dir_ / "tiny.F33", Bytes{'a', 'b'});
  fs::create_directory(dir_ / "folder.F33");
  const Bytes before = Pattern(kFilterRecordSize, 5);
  struct Case {
    const char* entry;
    std::string description;
  };
  // A missing entry or a directory gives "?". A short file still yields its 30-byte head, and a
  // 2-byte file yields "ab". Every case leaves the payload argument as it was.
  for (const Case& c : {Case{"missing.F33", "?"}, Case{"folder.F33", "?"},
                        Case{"short.F33", std::string(30, ' ')}, Case{"tiny.F33", "ab"}}) {
    SCOPED_TRACE(c.entry);
    Bytes payload = before;
    EXPECT_EQ(ReadUserFile(Dir(), c.entry, ".F33", true, &payload), c.description);
    EXPECT_EQ(payload, before);
  }
}

TEST_F(UserFiles, NamesThatLeaveTheDirectoryAreRefused) {
  PutFile(root_ / "outside.F33", Bytes(270, 'o'));
  const Bytes payload = Pattern(kFilterRecordSize, 0);
  // Names with a separator, a backslash or "..", the bare "." or "..", empty or blank-only names,
  // and absolute paths are all refused.
  for (const char* name : {"../outside", "sub/inner", "..", ".", "", "   ", "a\\b", "/tmp/abs"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(WriteUserFile(Dir(), name, "evil", ".F33", payload));
  }
  EXPECT_EQ(FileBytes("../outside.F33"), Bytes(270, 'o'));
  Bytes read;
  EXPECT_EQ(ReadUserFile(Dir(), "../outside.F33", ".F33", true, &read), "?");
  EXPECT_TRUE(read.empty());
  // Refused writes created nothing inside the directory under test.
  EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(UserFiles, MissingDirectoryFailsQuietly) {
  EXPECT_FALSE(WriteUserFile((root_ / "none").string(), "a", "d", ".LUT", Pattern(1024, 0)));
  EXPECT_TRUE(ListUserFiles((root_ / "none").string(), ".lut").empty());
}

// A write that cannot be done says why, naming the file; a refused name says what is wrong.
TEST_F(UserFiles, AFailedWriteSaysWhy) {
  // "plain" is a regular file, so using it as a directory fails with "Not a directory". Each
  // message quotes the full path and ends with a period.
  PutFile(root_ / "plain", Bytes(3, 0));
  struct Case {
    std::string dir, name;
    std::string reason;
  };
  const Case cases[] = {
      {(root_ / "none").string(), "a",
       "Cannot write \"" + (root_ / "none" / "a.F33").string() + "\": No such file or directory."},
      {(root_ / "plain").string(), "a",
       "Cannot write \"" + (root_ / "plain" / "a.F33").string() + "\": Not a directory."},
      {Dir(), "../up",
       "\"../up\" cannot be a file name here: give one without \"/\", \"\\\" or \"..\"."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TStatus status = WriteUserFile(c.dir, c.name, "d", ".F33", Pattern(kFilterRecordSize, 0));
    EXPECT_FALSE(status);
    EXPECT_EQ(status.message(), c.reason);
  }
}

// Files listed from another folder carry their path, and are read there.
TEST_F(UserFiles, AnEntryWithItsPathIsReadWhereItNames) {
  const fs::path other = root_ / "beside the program";
  fs::create_directory(other);
  const Bytes payload = Pattern(kFilterRecordSize, 5);
  ASSERT_TRUE(WriteUserFile(other.string(), "Old", "kept there", ".F33", payload));
  Bytes read;
  // An entry holding a full path is read from there and not from Dir(); the bare name is looked up
  // in Dir(), where no such file exists, hence "?".
  EXPECT_EQ(ReadUserFile(Dir(), (other / "Old.F33").string(), ".F33", true, &read),
            "kept there" + std::string(20, ' '));
  EXPECT_EQ(read, payload);
  EXPECT_EQ(ReadUserFile(Dir(), "Old.F33", ".F33", false, nullptr), "?");
}

TEST_F(UserFiles, ListingMatchesTheExtensionInAnyCaseSortedByName) {
  for (const char* name : {"b.F33", "a.f33", "C.F33", "d.F77", "e.lut", "f.F33.bak", "g.F3"})
    PutFile(dir_ / name, Bytes(270, 0));
  fs::create_directory(dir_ / "sub.f33");
  // Extensions match in any case. "f.F33.bak", "g.F3" and the directory "sub.f33" are left out,
  // and sorting by bytes puts "C.F33" before "a.f33".
  EXPECT_EQ(ListUserFiles(Dir(), ".f33"), (std::vector<std::string>{"C.F33", "a.f33", "b.F33"}));
  EXPECT_EQ(ListUserFiles(Dir(), ".f77"), std::vector<std::string>{"d.F77"});
  EXPECT_EQ(ListUserFiles(Dir(), ".LUT"), std::vector<std::string>{"e.lut"});
  fs::path empty = root_ / "empty";
  fs::create_directory(empty);
  for (const char* ext : {".f33", ".f77", ".lut"})
    EXPECT_TRUE(ListUserFiles(empty.string(), ext).empty());
}

}  // namespace
}  // namespace korvane
