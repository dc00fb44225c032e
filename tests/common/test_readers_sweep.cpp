// Malformed-input sweep: every reader is fed truncated, bit-flipped and otherwise damaged
// versions of valid fixtures, made by a generator with a fixed seed. Each case must end in a
// result the reader documents (success or one of its error codes), never in a crash, a read
// outside the input or an undefined-behaviour trap (the Check build traps those).
#include "common/ini.h"
#include "common/lang.h"
#include "common/stream.h"
#include "common/textdecode.h"
#include "common/xml.h"
#include "common/zip.h"
#include "tests/common/zip_builder.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A small deterministic generator (splitmix64), the same on every platform.
class Random {
public:
    explicit Random(uint64_t seed) : state(seed) {}
    uint64_t Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    size_t Below(size_t n) { return n ? size_t(Next() % n) : 0; }

private:
    uint64_t state;
};

constexpr uint64_t kSeed = 0x70B1CD0C;

// Damaged versions of a valid input: every truncation (or an even sample of them for long
// inputs), then bit flips, replacements by bytes that matter to the formats, and cut or
// repeated ranges, up to `count` in all.
std::vector<std::string> Variants(const std::string& valid, size_t count, uint64_t seed) {
    static const char kSpecial[] = {'\0', '\xFF', '\xFE', '<', '>', '/', '=', '"', '\'', '\n', '\r', '[', ']',
                                    ';', '&', '?', '!', '-', '\x80', '\xC3', '\xEF', '\t', ' ', '|'};
    Random random(seed);
    std::vector<std::string> out;
    const size_t truncations = std::min(valid.size(), count / 4);
    for (size_t i = 0; i < truncations; ++i) out.push_back(valid.substr(0, i * valid.size() / truncations));

    while (out.size() < count) {
        std::string v = valid;
        const size_t edits = 1 + random.Below(4);
        for (size_t e = 0; e < edits && !v.empty(); ++e) {
            const size_t at = random.Below(v.size());
            switch (random.Below(5)) {
            case 0:
            case 1:
                v[at] = char(uint8_t(v[at]) ^ uint8_t(1u << random.Below(8)));
                break;
            case 2:
                v[at] = kSpecial[random.Below(sizeof kSpecial)];
                break;
            case 3:
                v.erase(at, 1 + random.Below(16));
                break;
            default:
                v.insert(at, v.substr(at, 1 + random.Below(16)));
                break;
            }
        }
        if (random.Below(8) == 0) v.resize(random.Below(v.size() + 1));
        out.push_back(std::move(v));
    }
    return out;
}

// Damaged versions of a ZIP: Variants, plus every 16- and 32-bit field position of the
// records set to values that lie (0, all ones, the largest signed value, the archive size).
std::vector<std::string> ZipVariants(const std::string& valid, size_t count, uint64_t seed) {
    const uint32_t lies[] = {0, 0xFFFFFFFF, 0x7FFFFFFF, uint32_t(valid.size()), uint32_t(valid.size() - 1), 0xFFFF};
    const size_t lieCount = valid.size() < 4 ? 0 : ((valid.size() - 4) / 2 + 1) * (sizeof lies / sizeof lies[0]);
    std::vector<std::string> out = Variants(valid, count > lieCount ? count - lieCount : 0, seed);
    for (size_t at = 0; at + 4 <= valid.size(); at += 2) {
        for (uint32_t lie : lies) {
            std::string v = valid;
            const size_t width = (lie <= 0xFFFF && (at & 2)) ? 2 : 4;
            for (size_t b = 0; b < width; ++b) v[at + b] = char((lie >> (8 * b)) & 0xFF);
            out.push_back(std::move(v));
        }
    }
    return out;
}

// Counts the nodes of a tree without recursion, checking each node's kind.
size_t CountNodes(const XXmlElement& root) {
    size_t count = 0;
    std::vector<const XXmlElement*> pending{&root};
    while (!pending.empty()) {
        const XXmlElement* e = pending.back();
        pending.pop_back();
        ++count;
        EXPECT_GE(e->kind, XML_NODE_EMPTY);
        EXPECT_LE(e->kind, XML_NODE_TEXT);
        for (const auto& child : e->children) pending.push_back(child.get());
    }
    return count;
}

const char kIniFixture[] =
    "; comment\r\n"
    "[GENERAL]\r\n"
    "LANG_NAME = English\r\n"
    "IS_RIGHT_TO_LEFT_TEXT = 1\r\n"
    "SKIN_FONT_NAME = \"Liberation Sans\"\r\n"
    "[TEXT]\r\n"
    "TEXT_OK      = OK\r\n"
    "TEXT_REMOVE  = Remove\tDelete\r\n"
    "TEXT_ARG     = Could not open ${str1}\\n(again)\r\n"
    "plain line ; cut here\r\n"
    "[SKIN]\r\n"
    "TITLEBAR_MENU = 'Men\xC3\xBC'\r\n"
    "[MENU]\r\n"
    "FILE=File\r\n";

const char kXmlFixture[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    "<!-- skin -->\r\n"
    "<skin name=\"main\" size='300,200'>\r\n"
    "\t<font id=\"f1\" face=\"Liberation Sans\" size=\"9\"/>\r\n"
    "\t<button id=\"ok\" text=\"a &amp; b &lt;c&gt;\" pos=\"1,2,3,4\"></button>\r\n"
    "\t<static>Hello &quot;world&quot; \xC3\xA9</static>\r\n"
    "\t<script><![CDATA[ if (a < b) { Show(1); } ]]></script>\r\n"
    "\t<?custom data here?>\r\n"
    "\t<group><item a='1'/><item a='2'/><item a='3'><sub/></item></group>\r\n"
    "</skin>\r\n"
    "<!-- end -->\r\n";

}  // namespace

TEST(ReadersSweep, IniReader) {
    const std::string valid(kIniFixture, sizeof kIniFixture - 1);
    for (const std::string& v : Variants(valid, 3000, kSeed)) {
        XIniFile ini;
        ASSERT_TRUE(ini.Parse(v.data(), v.size()));
        std::wstring out;
        ini.GetString(L"TEXT", L"TEXT_OK", out);
        ini.GetString(L"SKIN", L"TITLEBAR_MENU", out);
        ini.GetInt(L"GENERAL", L"IS_RIGHT_TO_LEFT_TEXT");
        ini.GetInt(L"GENERAL", L"LANG_NAME");
    }
}

TEST(ReadersSweep, TextDecoder) {
    // The system's detection is replaced by a fixed answer: the sweep is about the decoder.
    struct NoDetection : XTextDecoder {
        bool DetectCodePage(const uint8_t*, size_t, UINT*) override { return false; }
    };
    std::string utf16 = "\xFF\xFE";
    for (const wchar_t* p = L"[TEXT]\r\nOK=\u00E9\u20AC\U0001F600\r\n"; *p; ++p) {
        utf16 += char(*p & 0xFF);
        utf16 += char(*p >> 8);
    }
    const std::string fixtures[] = {
        std::string(kIniFixture, sizeof kIniFixture - 1),
        "\xEF\xBB\xBF" + std::string(kXmlFixture, sizeof kXmlFixture - 1),
        utf16,
        utf16.substr(2),
        "Caf\xE9 cr\xE8me br\xFBl\xE9\xE9",
    };
    uint64_t seed = kSeed;
    for (const std::string& valid : fixtures) {
        for (const std::string& v : Variants(valid, 700, seed++)) {
            NoDetection d;
            if (d.Decode(v.data(), v.size(), 0)) {
                EXPECT_EQ(d.errorCode, 0u);
                if (d.text) {
                    EXPECT_LE(wcslen(d.text), v.size());
                } else {
                    EXPECT_EQ(d.encoding, uint32_t(TEXT_ENCODING_NONE));
                }
            } else {
                EXPECT_TRUE(d.errorCode == XSTREAM_ERR_READ || d.errorCode == XTEXT_ERR_MEMORY);
            }
        }
    }
}

TEST(ReadersSweep, XmlReader) {
    const std::string valid(kXmlFixture, sizeof kXmlFixture - 1);
    std::string utf16 = "\xFF\xFE";
    for (unsigned char c : valid) {
        utf16 += char(c);
        utf16 += '\0';
    }
    const std::string fixtures[] = {valid, utf16};
    uint64_t seed = kSeed;
    for (const std::string& fixture : fixtures) {
        for (const std::string& v : Variants(fixture, 2000, seed++)) {
            XXmlDocument doc;
            ASSERT_TRUE(doc.raw.Assign(v.data(), int64_t(v.size())));   // no terminator bytes
            if (doc.Parse()) {
                EXPECT_EQ(doc.error.errorCode, 0u);
                EXPECT_EQ(doc.kind, XML_NODE_ELEMENT);
            } else if (doc.error.errorCode != 0) {
                EXPECT_GE(doc.error.errorCode, uint32_t(XML_ERR_GENERAL));
                EXPECT_LE(doc.error.errorCode, uint32_t(XML_ERR_VALUE_NOT_CLOSED));
            }
            CountNodes(doc);
            EXPECT_GE(doc.line, 0);
            EXPECT_GE(doc.column, 0);
        }
    }
}

TEST(ReadersSweep, XmlReaderDeepAndWideGeneratedDocuments) {
    // Nesting far beyond the limit, in UTF-8 bytes, with attributes, text and comments mixed in.
    Random random(kSeed);
    std::string deep = "<?xml version='1.0' encoding='utf-8'?>";
    for (int i = 0; i < 100000; ++i) {
        deep += "<e";
        if (random.Below(4) == 0) deep += " a='" + std::to_string(i) + "'";
        deep += ">";
        if (random.Below(8) == 0) deep += "t<!--c-->";
    }
    XXmlDocument doc;
    ASSERT_TRUE(doc.raw.Assign(deep.data(), int64_t(deep.size())));
    EXPECT_EQ(doc.Parse(), 0);
    EXPECT_EQ(doc.error.errorCode, uint32_t(XML_ERR_TOO_DEEP));
    EXPECT_EQ(doc.line, 1);

    // Many siblings at the deepest accepted level.
    std::wstring wide;
    for (int i = 0; i < XML_MAX_DEPTH - 1; ++i) wide += L"<w>";
    for (int i = 0; i < 20000; ++i) wide += L"<leaf/>";
    for (int i = 0; i < XML_MAX_DEPTH - 1; ++i) wide += L"</w>";
    XXmlDocument wideDoc;
    EXPECT_EQ(wideDoc.ParseText(wide.c_str()), 1) << std::hex << wideDoc.error.errorCode;
    EXPECT_EQ(CountNodes(wideDoc), size_t(XML_MAX_DEPTH - 1 + 20000));
}

TEST(ReadersSweep, StoredZipReader) {
    ZipTestArchive a;
    for (const char* name : {"skin.xml", "images/btn.png", "scripts\\main.txt", "empty"}) {
        ZipTestMember m;
        m.name = name;
        m.data = std::string(name) + " contents";
        if (std::strcmp(name, "empty") == 0) m.data.clear();
        a.members.push_back(m);
    }
    a.members[1].localExtra = 4;
    a.members[1].centralExtra = 6;
    a.members[2].comment = 3;
    const std::string valid = a.Build();

    TestTempDir dir;
    const std::wstring path = dir.Path(L"sweep.zip");
    size_t opened = 0, index = 0;
    for (const std::string& v : ZipVariants(valid, 3000, kSeed)) {
        // Files are slow under the test system: one case in 30 goes through a file, the others
        // are opened from memory by the same code after the file read.
        XSkinZip zip;
        bool ok;
        if (index++ % 30 == 0) {
            ASSERT_TRUE(dir.WriteBytes(L"sweep.zip", v.data(), v.size()));
            ok = zip.Open(path.c_str());
        } else {
            ok = XSkinZipTestAccess::OpenBytes(zip, v);
        }
        if (!ok) {
            const uint32_t code = zip.error.errorCode;
            EXPECT_TRUE((code >= XZIP_ERR_SIGNATURE_READ && code <= XZIP_ERR_UNSUPPORTED)) << std::hex << code;
            continue;
        }
        ++opened;
        for (const auto& named : zip.nameMap) {
            if (named.first.find(L'\0') != std::wstring::npos) continue;   // cannot be asked for
            const uint8_t* data = nullptr;
            uint32_t size = 0;
            if (zip.GetFile(named.first.c_str(), &data, &size)) {
                ASSERT_GE(data, zip.view);
                ASSERT_LE(uint64_t(data - zip.view) + size, uint64_t(zip.size));
                volatile uint8_t sum = 0;
                for (uint32_t i = 0; i < size; ++i) sum = uint8_t(sum + data[i]);   // readable
            } else {
                EXPECT_TRUE(zip.error.errorCode == XZIP_ERR_LOCAL_HEADER || zip.error.errorCode == XZIP_ERR_FORMAT)
                    << std::hex << zip.error.errorCode;
            }
        }
    }
    EXPECT_GT(opened, 0u);   // the sweep reaches the member lookups
}

TEST(ReadersSweep, LanguageManager) {
    const std::string builtin(kIniFixture, sizeof kIniFixture - 1);
    const std::string language =
        "[GENERAL]\nLANG_NAME=Deutsch\nIS_RIGHT_TO_LEFT_TEXT=0\n[TEXT]\nTEXT_OK=\nTEXT_ARG=Kein ${str1}[br]\n"
        "[SKIN]\nTITLEBAR_MENU=Men\xC3\xBC\n[MENU]\nFILE=Datei\n";
    XLangManager manager;
    const struct {
        const wchar_t* key;
        const wchar_t* section;
    } lookups[] = {
        {L"TEXT_OK", L"TEXT"}, {L"GENERAL|LANG_NAME", L"TEXT"}, {L"TITLEBAR_MENU", L"$SKIN"},
        {L"FILE", L"MENU"},    {L"MISSING", L"CMD"},            {L"TEXT_ARG", L"TEXT"},
        {L"|", L""},           {L"a|b|c", nullptr},
    };
    auto exercise = [&]() {
        for (const auto& l : lookups) {
            const wchar_t* text = manager.GetText(l.key, l.section);
            if (text) {
                EXPECT_LT(wcslen(text), 4096u);
            }
        }
        XString font;
        manager.GetSkinFontName(font);
    };
    uint64_t seed = kSeed;
    for (const std::string& v : Variants(language, 1500, seed++)) {
        manager.Load(v.data(), v.size(), builtin.data(), builtin.size());
        exercise();
    }
    for (const std::string& v : Variants(builtin, 1500, seed++)) {
        manager.Load(language.data(), language.size(), v.data(), v.size());
        exercise();
    }
}
