// Damaged copies of the default skin (fixed seed): XML bytes, attribute values and the stored
// archive itself, each loaded through the launcher's own skin path. None may crash, hang or
// trap; every failure has its message text.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "common/lang.h"
#include "launcher/mainwnd.h"
#include "launcher_test_util.h"
#include "tests/common/zip_builder.h"
#include "tests/support/test_files.h"
#include "tests/support/test_window.h"

namespace {

constexpr unsigned kSeed = 20261214;
// A case that loads costs a whole skin and its layout, a refused one little: the attribute
// cases change several values at once so that many values are tried in few loads.
constexpr int kXmlCases = 150;
constexpr int kAttributeCases = 60;
constexpr int kValuesPerAttributeCase = 5;
constexpr int kArchiveCases = 150;

std::string ReadUnixFile(const std::string& path) {
    std::ifstream in("Z:" + path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct SkinFile {
    std::string name, data;
};

// The files of launcher/skin, the document first.
std::vector<SkinFile> DefaultSkinFiles() {
    std::vector<SkinFile> files{{"skin.xml", ReadUnixFile(std::string(TOVIK_LAUNCHER_SKIN_DIR) + "/skin.xml")}};
    for (const char* image : {"images/hide.png", "images/hide_dark.png", "images/menu.png", "images/menu_dark.png"})
        files.push_back({image, ReadUnixFile(std::string(TOVIK_LAUNCHER_SKIN_DIR) + "/" + image)});
    return files;
}

std::string Pack(const std::vector<SkinFile>& files) {
    ZipTestArchive archive;
    for (const SkinFile& file : files) {
        ZipTestMember member;
        member.name = file.name;
        member.data = file.data;
        archive.members.push_back(member);
    }
    return archive.Build();
}

// Values that have broken readers before: empty, signs, huge, not numbers, paths, long.
const char* const kNastyValues[] = {
    "", "-1", "0", "1e30", "-3e9", "3e9", "nan", "inf", "999999999999", "abc", "#", "#12", "100%", "-100%",
    "fit2text", "fit2child", "fit2parent", "$SKIN|", "$", "..\\..\\..\\x.png", "images/missing.png", "C:\\x.png",
    "1,2", "1,2,3,4,5", ",,,", "HTCAPTION,", "true", "0x7FFFFFFF", "-2147483648", "%s%n", "\xC3\x28",
};

class SweepWindow : public CMainWnd {
public:
    int ShowMessage(HWND, const std::wstring& text, UINT) override {
        messages.push_back(text);
        return IDOK;
    }
    std::vector<std::wstring> messages;
};

}  // namespace

TEST(LauncherSkinSweep, DamagedDefaultSkinsFailWithTheirMessagesAndNothingWorse) {
    RegisterXSkinMessages();
    const std::string english = ReadUnixFile(TOVIK_LAUNCHER_ENGLISH);
    ASSERT_TRUE(XLangManager::Instance().Load(nullptr, 0, english.data(), english.size()));
    OleInitialize(nullptr);
    const std::vector<SkinFile> files = DefaultSkinFiles();
    ASSERT_FALSE(files[0].data.empty());
    const std::string archive = Pack(files);

    TestTempDir dir;
    TestRegistryKey key;
    ASSERT_TRUE(dir.WriteBytes(L"skin.zip", archive.data(), archive.size()));
    SweepWindow main;
    main.programFolder = dir.Folder() + L"\\";
    main.registry = &key;
    main.quitOnDestroy = false;
    ASSERT_TRUE(main.Create(true));

    std::mt19937 random(kSeed);
    const auto pick = [&](size_t n) { return size_t(random() % n); };
    const std::regex attribute(R"re((\w+)="([^"]*)")re");
    std::vector<std::pair<size_t, size_t>> values;   // offset and length of each attribute value
    for (auto it = std::sregex_iterator(files[0].data.begin(), files[0].data.end(), attribute);
         it != std::sregex_iterator(); ++it)
        values.emplace_back(size_t(it->position(2)), size_t(it->length(2)));

    int loaded = 0, failed = 0;
    const int total = kXmlCases + kAttributeCases + kArchiveCases;
    for (int n = 0; n < total; ++n) {
        std::string bytes;
        if (n < kXmlCases) {
            std::vector<SkinFile> damaged = files;
            std::string& xml = damaged[0].data;
            for (int edits = 1 + int(pick(4)); edits > 0 && !xml.empty(); --edits) {
                const size_t at = pick(xml.size());
                switch (pick(3)) {
                case 0: xml[at] = char(random()); break;
                case 1: xml.erase(at, 1 + pick(8)); break;
                default: xml.insert(at, 1, "<>\"=/&;\0x"[pick(9)]); break;
                }
            }
            bytes = Pack(damaged);
        } else if (n < kXmlCases + kAttributeCases) {
            std::vector<SkinFile> damaged = files;
            // Distinct values, replaced from the last one back so that the earlier offsets hold.
            std::vector<size_t> chosen;
            while (chosen.size() < std::min<size_t>(kValuesPerAttributeCase, values.size())) {
                const size_t index = pick(values.size());
                if (std::find(chosen.begin(), chosen.end(), index) == chosen.end()) chosen.push_back(index);
            }
            std::sort(chosen.rbegin(), chosen.rend());
            for (const size_t index : chosen) {
                const auto [offset, length] = values[index];
                std::string value = kNastyValues[pick(std::size(kNastyValues))];
                if (pick(10) == 0) value = std::string(5000, '9');
                damaged[0].data.replace(offset, length, value);
            }
            bytes = Pack(damaged);
        } else {
            bytes = archive;
            if (pick(4) == 0) {
                bytes.resize(pick(bytes.size()));
            } else {
                for (int edits = 1 + int(pick(3)); edits > 0; --edits) {
                    // Headers are where readers trust sizes: the first bytes of each member and
                    // the directory at the end.
                    const size_t at = pick(2) ? pick(std::min<size_t>(bytes.size(), 64))
                                              : bytes.size() - 1 - pick(std::min<size_t>(bytes.size(), 300));
                    bytes[at] = char(random());
                }
            }
        }
        ASSERT_TRUE(dir.WriteBytes(L"skin.zip", bytes.data(), bytes.size()));
        if (main.ApplySkin()) {
            ++loaded;
            main.skin.UpdateLayout();
            continue;
        }
        ++failed;
        const std::wstring text = main.SkinErrorMessage(dir.Folder() + L"\\skin.zip");
        EXPECT_EQ(text.rfind(L"Could not load " + dir.Folder() + L"\\skin.zip\r\n", 0), 0u) << "case " << n;
    }
    EXPECT_GT(failed, total / 4);
    EXPECT_GT(loaded, 0);
    PumpMessagesUntilIdle(500);
}
