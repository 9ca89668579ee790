/*
 * Checks CXmlDocumentWrapper, the XML layer under the job file loader. Load must fail on missing,
 * malformed or directory paths and leave no valid root behind. SelectNodes and SelectSingleNode
 * must match only direct children by exact name and must be callable on an invalid node. GetText
 * must join descendant text and trim only its ends. Load must neither read outside files through
 * entities nor expand entities without bound.
 */
#include "platform/xml_document.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace vormlift {
namespace {

class XmlDocument : public ::testing::Test {
protected:
    // Loads `xml` and returns the document (the test fails when it cannot be loaded).
    std::unique_ptr<CXmlDocumentWrapper> Loaded(const std::string& xml) {
        // Each document gets a fresh wrapper and a file name of its own, so earlier documents'
        // files are never overwritten.
        auto document = std::make_unique<CXmlDocumentWrapper>();
        const std::string path = dir.Write("doc" + std::to_string(count++) + ".xml", xml);
        EXPECT_TRUE(document->Load(path)) << xml;
        return document;
    }

    testing::TempDir dir;
    int count = 0;
};

TEST_F(XmlDocument, LoadFailsForMissingAndMalformedFiles) {
    CXmlDocumentWrapper document;
    EXPECT_FALSE(document.Load(dir.Path() + "missing.xml"));
    EXPECT_FALSE(document.GetDocumentElement().IsValid());
    // The same wrapper is reused after each failure, so a failed Load must not depend on the
    // previous state; every string here is either not well-formed or uses an undefined entity.
    for (const char* xml : {"", "<a>", "<a></b>", "<a/><b/>", "text", "<a>&undefined;</a>"}) {
        EXPECT_FALSE(document.Load(dir.Write("bad.xml", xml))) << xml;
    }
    EXPECT_FALSE(document.Load(dir.Path()));  // a directory
    EXPECT_TRUE(Loaded("<nothing-of-interest/>")->GetDocumentElement().IsValid());
}

TEST_F(XmlDocument, SelectsOnlyDirectChildrenByExactName) {
    const auto document = Loaded("<r><job><name>1</name><name>2</name></job><x><job/></x><Job/><job/></r>");
    const CXmlNodeWrapper root = document->GetDocumentElement();
    const auto jobs = root.SelectNodes("job");
    ASSERT_TRUE(jobs);
    ASSERT_EQ(jobs->GetLength(), 2);
    EXPECT_EQ(jobs->GetItem(0).SelectSingleNode("name").GetText(), "1");
    EXPECT_FALSE(jobs->GetItem(1).SelectSingleNode("name").IsValid());
    // GetText on an invalid node gives "", so callers can read a missing child without checking
    // IsValid first.
    EXPECT_EQ(jobs->GetItem(1).SelectSingleNode("name").GetText(), "");
    EXPECT_EQ(root.SelectNodes("none")->GetLength(), 0);
    // A default-constructed node is invalid: SelectNodes returns an empty handle, and
    // SelectSingleNode returns an invalid node.
    EXPECT_FALSE(CXmlNodeWrapper().SelectNodes("job"));
    EXPECT_FALSE(CXmlNodeWrapper().SelectSingleNode("job").IsValid());
}

// White space is trimmed only at the outer ends: runs between elements and comments stay as
// written, so "a <!-- c --> b" gives "a  b". CDATA text is never trimmed, character references
// count as white space, and a no-break space (C2 A0) is not white space.
TEST_F(XmlDocument, TextJoinsDescendantsAndTrimsOnlyTheEnds) {
    struct Case {
        const char* xml;
        const char* text;
    } cases[] = {
        {"<x>A <i> nested </i> B</x>", "A  nested  B"},
        {"<x> <![CDATA[  c  ]]> </x>", "  c  "},
        {"<x>a&#32;</x>", "a"},
        {"<x>&#10;a</x>", "a"},
        {"<x>\ta\r\n</x>", "a"},
        {"<x> a <!-- c --> b </x>", "a  b"},
        {"<x><i> a </i><i> b </i></x>", "a  b"},
        {"<x>a\xC2\xA0</x>", "a\xC2\xA0"},
        {"<x> <i/> a</x>", "a"},
        {"<x>a   b</x>", "a   b"},
        {"<x><i>a</i> <i>b</i></x>", "a b"},
        {"<x/>", ""},
        {"<x><?pi data?>a</x>", "a"},
        {"<x>&lt;&amp;&gt;&apos;&quot;&#x20AC;</x>", "<&>'\"\xE2\x82\xAC"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Loaded(c.xml)->GetDocumentElement().GetText(), c.text) << c.xml;
    }
}

TEST_F(XmlDocument, ReadsNothingFromOutsideTheFile) {
    const std::string secret = dir.Write("secret.txt", "SECRET");
    // Builds a file URL to the secret file with forward slashes, so the same test runs with
    // Windows paths.
    std::string url = "file:///" + secret;
    for (char& c : url) c = c == '\\' ? '/' : c;
    CXmlDocumentWrapper document;
    const std::string xml = "<!DOCTYPE x [<!ENTITY e SYSTEM \"" + url + "\">]><x>a&e;b</x>";
    // Either the document is refused, or the external entity stays unexpanded.
    if (document.Load(dir.Write("external.xml", xml))) {
        // If the parser accepts the document, the secret's content must not appear in the text; a
        // refusal passes as well.
        EXPECT_EQ(document.GetDocumentElement().GetText().find("SECRET"), std::string::npos);
    }
}

TEST_F(XmlDocument, RefusesADocumentThatExpandsWithoutBound) {
    std::string xml = "<!DOCTYPE x [<!ENTITY a0 \"lollollollollollollollollollollollollol\">";
    // Each level refers ten times to the one before it, so &a12; would expand to 10^12 copies of
    // a0's text; the load must fail rather than build that.
    for (int i = 1; i <= 12; ++i) {
        xml += "<!ENTITY a" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j) xml += "&a" + std::to_string(i - 1) + ";";
        xml += "\">";
    }
    xml += "]><x>&a12;</x>";
    CXmlDocumentWrapper document;
    EXPECT_FALSE(document.Load(dir.Write("laughs.xml", xml)));
}

}  // namespace
}  // namespace vormlift
