// One table of job files and the records they must give; the same table runs against the
// libxml2 build and the MSXML build.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "report/messages.h"
#include "app/vormlift_app.h"
#include "fakes/fake_desktop.h"
#include "fakes/fake_notification_area.h"
#include "fakes/fake_process.h"
#include "fakes/fake_version_service.h"
#include "platform/file_system.h"
#include "support/temp_dir.h"

namespace vormlift {
namespace {

using Texts = std::vector<std::string>;

// The record a job element must load to. Defaults mirror a job with no children: balloonTimeout -1
// is expected when the job has no balloon element, while a balloon without a timeout gives 0.
struct Job {
    std::string name, conditioned, execute;
    int preDelay = 0, postDelay = 0;
    Texts sources, targets, actions;
    // Digests are kept exactly as written, including case; only a missing sha256 element is
    // nullopt.
    std::vector<std::optional<std::string>> digests;  // object/sha256, as written; nothing: none given
    std::string balloonTitle, balloonDescription;
    int balloonTimeout = -1;
    Texts closeClasses, closeWindows;
    // Describe pads this list to one wait per closeClasses entry, so cases list waits only when
    // they differ from the default.
    std::vector<int> closeWaits;  // empty: the default for each closeapp
    std::string failJob;
    int retry = kDefaultRetry;
};

// The condition a condition element must load to; Describe adds a result of -1, which every
// freshly loaded condition is expected to carry.
struct Condition {
    std::string name, file, block, method, op, reference;
};

// One job file (`xml`, written to disk as raw bytes) with the conditions and jobs it must yield,
// in document order.
struct Case {
    const char* title;
    std::string xml;
    std::vector<Condition> conditions;
    std::vector<Job> jobs;
};

// Flattens a record into one string, so one EXPECT_EQ shows every differing field. The parallel
// lists are read with at(), so a loaded record whose lists are out of step throws instead of
// reading past the end. A present but empty digest prints "|sha256=" while none prints nothing,
// which keeps the two apart.
std::string Describe(const CVormlift& r) {
    std::string out = "name=" + r.m_strName + " conditioned=" + r.m_strConditioned + " execute=" + r.m_strExecute +
                      " pre=" + std::to_string(r.m_nPreDelay) + " post=" + std::to_string(r.m_nPostDelay) +
                      " balloon=" + std::to_string(r.m_nBalloonTimeout) + "|" + r.m_strBalloonTitle + "|" +
                      r.m_strBalloonDescription + " failjob=" + r.m_strFailJob + " retry=" + std::to_string(r.m_nRetry);
    for (std::size_t i = 0; i < r.m_arrSources.size(); ++i)
        out += " object[" + r.m_arrSources[i] + "|" + r.m_arrTargets.at(i) + "|" + r.m_arrActions.at(i) +
               (i < r.m_arrSha256.size() && r.m_arrSha256[i] ? "|sha256=" + *r.m_arrSha256[i] : "") + "]";
    for (std::size_t i = 0; i < r.m_arrCloseClasses.size(); ++i)
        out += " close[" + r.m_arrCloseClasses[i] + "|" + r.m_arrCloseWindows.at(i) + "|" +
               std::to_string(r.m_arrCloseWaits.at(i)) + "]";
    return out;
}

// Builds a CVormlift from the expectation and formats it with the same Describe, so both sides of
// the comparison print identically.
std::string Describe(const Job& j) {
    CVormlift r;
    r.m_strName = j.name, r.m_strConditioned = j.conditioned, r.m_strExecute = j.execute;
    r.m_nPreDelay = j.preDelay, r.m_nPostDelay = j.postDelay;
    r.m_arrSources = j.sources, r.m_arrTargets = j.targets, r.m_arrActions = j.actions, r.m_arrSha256 = j.digests;
    r.m_strBalloonTitle = j.balloonTitle, r.m_strBalloonDescription = j.balloonDescription;
    r.m_nBalloonTimeout = j.balloonTimeout;
    r.m_arrCloseClasses = j.closeClasses, r.m_arrCloseWindows = j.closeWindows, r.m_strFailJob = j.failJob;
    r.m_arrCloseWaits = j.closeWaits;
    // For example, the full job has two closeapps and no waits, so both get kDefaultCloseWait; a
    // list longer than closeClasses would be cut.
    r.m_arrCloseWaits.resize(j.closeClasses.size(), kDefaultCloseWait);
    r.m_nRetry = j.retry;
    return Describe(r);
}

std::string Describe(const CCondition& c) {
    return c.m_strName + "|" + c.m_strFile + "|" + c.m_strBlock + "|" + c.m_strMethod + "|" + c.m_strOperator + "|" +
           c.m_strReference + "|" + std::to_string(c.m_nResult);
}

// The trailing -1 stands for the loaded condition's m_nResult, matching Describe(const
// CCondition&).
std::string Describe(const Condition& c) {
    return c.name + "|" + c.file + "|" + c.block + "|" + c.method + "|" + c.op + "|" + c.reference + "|-1";
}

// Adds the little-endian byte-order mark, then a zero byte after each character, which is right
// only for ASCII input: "<a" gives FF FE 3C 00 61 00.
std::string Utf16Le(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

Job Named(const std::string& name) {
    Job job;
    job.name = name;
    return job;
}

std::vector<Case> Table() {
    std::vector<Case> cases;
    // Collects the cases in the order they are added; the test writes each to its own file in that
    // order.
    const auto add = [&](const char* title, std::string xml, std::vector<Condition> conditions, std::vector<Job> jobs) {
        cases.push_back({title, std::move(xml), std::move(conditions), std::move(jobs)});
    };

    // Expected values show the loader's case rules: name, conditioned and action are lowercased
    // ("Install" to "install", "Move" to "move"), while execute, source, target and digest keep
    // their case. Paths are not resolved. The later closeapp's "No" replaces the earlier "YES" as
    // "no". In the condition, block, method and operator are lowercased, but file and reference
    // stay as written.
    Job full;
    full.name = "install", full.conditioned = "oldbuild", full.execute = R"(.\App\Release Notes.TXT)";
    full.preDelay = 1500, full.postDelay = 250;
    full.sources = {R"(\\server\share\app)", R"(.\Temp)", R"(.\old.ini)"};
    full.targets = {R"(.\Temp)", R"(.\App)", ""};
    full.actions = {"", "move", "delete"};
    full.digests = {std::nullopt, std::nullopt,
                    "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"};  // kept as written
    full.balloonTitle = "Update", full.balloonDescription = "Neue Version wird installiert", full.balloonTimeout = 5000;
    full.closeClasses = {"AppMainWnd", ""}, full.closeWindows = {"", "Meine App"}, full.failJob = "no";
    add("every element of a job and a condition",
        R"(<?xml version="1.0" encoding="UTF-8"?>
<vormlift>
  <condition><name>OldBuild</name><file>.\App\app.exe</file><block>PrivateBuild</block>
    <method>Numeric</method><operator>HIGHER</operator><reference>50b</reference></condition>
  <job>
    <name>Install</name><conditioned>OLDBUILD</conditioned><execute>.\App\Release Notes.TXT</execute>
    <predelay>1500</predelay><postdelay>250</postdelay>
    <closeapp><class>AppMainWnd</class><failjob>YES</failjob></closeapp>
    <closeapp><window>Meine App</window><failjob>No</failjob></closeapp>
    <balloon><title>Update</title><description>Neue Version wird installiert</description><timeout>5000</timeout></balloon>
    <object><source>\\server\share\app</source><target>.\Temp</target></object>
    <object><source>.\Temp</source><target>.\App</target><action>Move</action></object>
    <object><source>.\old.ini</source><action>DELETE</action>
      <sha256>E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855</sha256></object>
  </job>
</vormlift>)",
        {{"oldbuild", R"(.\App\app.exe)", "privatebuild", "numeric", "higher", "50b"}}, {full});

    {
        // A blank digest is given (and then no digest); only a missing element is none.
        Job blank = Named("d");
        // An object without a target or action still gets "" for each, so the three lists keep one
        // entry per object.
        blank.sources = {"a", "b", "c"}, blank.targets = {"", "", ""}, blank.actions = {"", "", ""};
        // `<sha256/>` and a blank one both trim to "", which is a given digest; only the third
        // object, which has no sha256 element, gets nullopt.
        blank.digests = {"", "", std::nullopt};
        add("blank digests are given",
            "<vormlift><job><name>d</name><object><source>a</source><sha256/></object>"
            "<object><source>b</source><sha256>  </sha256></object><object><source>c</source></object></job></vormlift>",
            {}, {blank});
    }
    add("root name does not matter", "<Anything><job><name>a</name></job></Anything>", {}, {Named("a")});
    // Condition names are lowercased ("A" to "a") and missing children load as empty strings.
    add("conditions without jobs",
        "<vormlift><condition><name>A</name></condition><condition><name>B</name></condition></vormlift>",
        {{"a", "", "", "", "", ""}, {"b", "", "", "", "", ""}}, {});
    // Only direct children of the root named exactly "job" count: the job inside group, Job and
    // JOB are skipped, and the condition inside the real job is not read as a condition.
    add("nested or capitalised jobs are not jobs",
        "<vormlift><group><job><name>deep</name></job></group><Job><name>cap</name></Job><JOB/>"
        "<job><name>real</name><condition><name>inner</name></condition></job></vormlift>",
        {}, {Named("real")});
    {
        // A job element with no children still loads as a record, with an empty name and every
        // default.
        Job second;
        Job third = Named("c");
        add("a job without children has empty values",
            "<vormlift><job><name>a</name></job><job/><job><name>C</name></job></vormlift>", {},
            {Named("a"), second, third});
    }
    {
        // Only the first name and the first balloon are read, so "First" becomes "first" and the
        // timeout is 0 from the first balloon, which has none, not 5 from the second.
        Job job = Named("first");
        job.balloonTitle = "one", job.balloonTimeout = 0;
        add("first of single values wins",
            "<vormlift><job><name>First</name><name>second</name><balloon><title>one</title></balloon>"
            "<balloon><title>two</title><timeout>5</timeout></balloon></job></vormlift>",
            {}, {job});
    }
    {
        // The strtol-like number rule: "1e3" stops at e and gives 1, "abc" gives 0, " 500" skips
        // leading space, "-20ms" gives -20, and values out of int range clamp to INT_MAX or
        // INT_MIN.
        Job job;
        job.preDelay = 1, job.postDelay = 0;
        Job spaced;
        spaced.preDelay = 500, spaced.postDelay = -20;
        Job big;
        big.preDelay = 2147483647, big.postDelay = -2147483647 - 1;
        add("number rule",
            "<vormlift><job><predelay>1e3</predelay><postdelay>abc</postdelay></job>"
            "<job><predelay> 500</predelay><postdelay>-20ms</postdelay></job>"
            "<job><predelay>99999999999</predelay><postdelay>-99999999999</postdelay></job></vormlift>",
            {}, {job, spaced, big});
    }
    {
        // A timeout is read as a number only when it is all digits: "20000" stays 20000 and empty
        // gives 0, while "-1" and "5 s" fall back to 10000.
        Job digits, empty, sign, unit;
        digits.balloonTimeout = 20000, empty.balloonTimeout = 0, sign.balloonTimeout = 10000,
        unit.balloonTimeout = 10000;
        add("timeout rule",
            "<vormlift><job><balloon><timeout>20000</timeout></balloon></job>"
            "<job><balloon><timeout/></balloon></job><job><balloon><timeout>-1</timeout></balloon></job>"
            "<job><balloon><timeout>5 s</timeout></balloon></job></vormlift>",
            {}, {digits, empty, sign, unit});
    }
    {
        // Each object and closeapp adds one entry to every list it feeds, even when a child is
        // missing: the empty object gives ("", "", ""), and a closeapp with only a window gets
        // class "". Actions are lowercased ("UnZip" to "unzip").
        Job job;
        job.sources = {"a", "", ""}, job.targets = {"", "", "t"}, job.actions = {"copy", "", "unzip"};
        job.closeClasses = {"", "K"}, job.closeWindows = {"W", ""};
        add("missing children keep the lists in step",
            "<vormlift><job><object><source>a</source><action>COPY</action></object><object/>"
            "<object><target>t</target><action>UnZip</action></object>"
            "<closeapp><window>W</window><failjob>NO</failjob></closeapp><closeapp><class>K</class></closeapp>"
            "</job></vormlift>",
            {}, {job});
    }
    {
        // Comments vanish without leaving a gap ("Ü<!-- note -->mlaut" becomes "Ümlaut"), entities
        // and character references are decoded (&#233; to UTF-8 C3 A9, &#x62; to b), and CDATA
        // text is taken literally. The whole name is then lowercased, including "<CO>" and "Ü". In
        // the target, the comment and processing instruction drop out but the space between them
        // stays.
        Job job = Named("ümlaut & <co>");
        job.execute = "R&D \"x\" > y";
        job.sources = {"a\xC3\xA9" "b"}, job.targets = {"before after"}, job.actions = {""};
        add("CDATA, character references and comments",
            "<vormlift><job><name>Ü<!-- note -->mlaut &amp; <![CDATA[<CO>]]></name>"
            "<execute>R&amp;D &quot;x&quot; &gt; y</execute>"
            "<object><source>a&#233;&#x62;</source><target>before<!-- c --> <?pi x?>after</target></object>"
            "</job></vormlift>",
            {}, {job});
    }
    {
        // The ISO-8859-1 bytes come out as UTF-8 text: \xC4 becomes "Ä", lowercased to "ä" in the
        // name, while execute and the balloon title keep their case.
        Job job = Named("ä");
        job.execute = "Größe";
        job.balloonTitle = "Grüße", job.balloonTimeout = 0;
        add("ISO-8859-1 encoding",
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><vormlift><job><name>\xC4</name>"
            "<execute>Gr\xF6\xDF" "e</execute><balloon><title>Gr\xFC\xDF" "e</title></balloon></job></vormlift>",
            {}, {job});
        // The whole file is UTF-16LE with a byte-order mark; values come out as UTF-8, and the
        // name "X" is lowercased to "x".
        Job utf16 = Named("x");
        utf16.execute = R"(C:\Programme\App)";
        add("UTF-16 encoding",
            Utf16Le("<?xml version=\"1.0\" encoding=\"UTF-16\"?><vormlift><job><name>X</name>"
                    "<execute>C:\\Programme\\App</execute></job></vormlift>"),
            {}, {utf16});
        // The UTF-8 byte-order mark is skipped, and lowercasing also covers non-ASCII letters in
        // the name and in conditioned: "JÖB" becomes "jöb" and "ÄRGER" becomes "ärger".
        Job utf8 = Named("jöb");
        utf8.conditioned = "ÄRGER";
        utf8.conditioned = "ärger";
        add("UTF-8 encoding with byte-order mark",
            "\xEF\xBB\xBF<vormlift><job><name>JÖB</name><conditioned>ÄRGER</conditioned></job></vormlift>", {},
            {utf8});
    }
    {
        // The number rule, but an empty or missing element means the default.
        Job given = Named("given"), defaults = Named("defaults"), letters = Named("letters");
        // Waits follow the number rule: "1e3" gives 1, "-1" stays -1 and "none" gives 0. Retry "0"
        // gives 0.
        given.closeClasses = {"a", "b", "c", "d"}, given.closeWindows = {"", "", "", ""};
        given.closeWaits = {2500, 1, -1, 0}, given.retry = 0;
        // An empty or missing wait or retry element gives the default, not 0 as the number rule
        // alone would.
        defaults.closeClasses = {"e", "f"}, defaults.closeWindows = {"", ""};
        defaults.closeWaits = {kDefaultCloseWait, kDefaultCloseWait}, defaults.retry = kDefaultRetry;
        // Non-empty text that is not a number gives 0 ("never"), not the default.
        letters.retry = 0;
        add("closeapp wait and job retry",
            "<vormlift><job><name>given</name><retry>0</retry><closeapp><class>a</class><wait>2500</wait></closeapp>"
            "<closeapp><class>b</class><wait>1e3</wait></closeapp><closeapp><class>c</class><wait>-1</wait>"
            "</closeapp><closeapp><class>d</class><wait>none</wait></closeapp></job>"
            "<job><name>defaults</name><retry/><closeapp><class>e</class><wait/></closeapp>"
            "<closeapp><class>f</class></closeapp></job>"
            "<job><name>letters</name><retry>never</retry></job></vormlift>",
            {}, {given, defaults, letters});
    }
    {
        // Each closeapp sets failJob, so the second closeapp, which has no failjob, leaves "" in
        // place of the first one's "no".
        Job job = Named("a");
        job.failJob = "";
        job.closeClasses = {"x", "y"}, job.closeWindows = {"", ""};
        add("a later closeapp without failjob clears it",
            "<vormlift><job><name>a</name><closeapp><class>x</class><failjob>no</failjob></closeapp>"
            "<closeapp><class>y</class></closeapp></job></vormlift>",
            {}, {job});
    }
    {
        // Text inside child elements is joined with no separator: "A<i>nested</i> B" gives
        // "Anested B", lowercased to "anested b"; the empty `<b/>` adds nothing.
        Job job = Named("a b");
        job.execute = "x y";
        add("text of nested elements is joined",
            "<vormlift><job><name>A<i>nested</i> B</name><execute>x<b/> y</execute></job></vormlift>", {},
            {[] { Job j = Named("anested b"); j.execute = "x y"; return j; }()});
    }
    {
        // Both ends lose their white space, the inside keeps it.
        Job job = Named("spaced  name");
        // Only leading and trailing white space is trimmed: "  Spaced  Name " keeps its inner
        // double space, execute loses its surrounding newlines, the newline inside the source
        // stays, and the blank target becomes "".
        job.execute = "C:\\x";
        job.sources = {"a \n b"}, job.targets = {""}, job.actions = {""};
        add("white space inside values",
            "<vormlift><job><name>  Spaced  Name </name><execute>\n    C:\\x\n  </execute>"
            "<object><source>a \n b</source><target> </target></object></job></vormlift>",
            {}, {job});
    }
    {
        // The text of an element as MSXML 3 gives it with preserveWhiteSpace false: a run of
        // white-space-only text between child elements, comments or processing instructions
        // becomes one space; both ends are trimmed, but not past a CDATA section; comments and
        // processing instructions add nothing; white space written as a character reference
        // is white space like any other. The description is MSXML's own documented example.
        Job job = Named("up date");
        // Traced: "Up", then a two-space run, then "date" gives "Up date". In execute, the
        // newlines, tab, comment and processing instruction form one run, giving "a b". The
        // title's trailing reference-written space is trimmed, giving "AB C". In the description,
        // the leading trim stops at the empty CDATA section, so " This is" keeps its space; the
        // double space before description collapses to one; the trailing ". " and newline are
        // trimmed.
        job.execute = "a b";
        job.balloonTitle = "AB C", job.balloonTimeout = 0;
        job.balloonDescription = " This is a description.";
        // The comment inside the source and the processing instruction inside the target add
        // nothing, so each path comes out whole.
        job.sources = {R"(.\update\app.zip)"}, job.targets = {R"(.\App)"}, job.actions = {""};
        add("text split by nested elements, comments and processing instructions",
            "<vormlift><job><name><b>Up</b>  <i>date</i></name>"
            "<execute><b>a</b>\n\t<!-- x -->\n\t<?pi y?> <b>b</b>\n</execute>"
            "<balloon><title>&#65;&#66; &#67; </title>"
            "<description>\n  <![CDATA[]]> This is<b> a</b>  <i>description</i><b>. </b><br/>\n</description></balloon>"
            "<object><source>.\\update<!-- the new build -->\\app.zip</source><target>.\\<?keep?>App</target></object>"
            "</job></vormlift>",
            {}, {job});
    }
    {
        // xml:space="preserve" keeps every character of the text, on the element itself or
        // inherited from an ancestor.
        Job own = Named("a");
        // The title's own xml:space keeps both of its double spaces, while the sibling description
        // without it is trimmed to "Neu". The job inside group is not a direct child of the root,
        // so it is not loaded.
        own.balloonTitle = "  Update  ", own.balloonDescription = "Neu", own.balloonTimeout = 0;
        Job inherited = Named(" b ");
        inherited.execute = "\n  x\n", inherited.balloonTitle = "a  b", inherited.balloonDescription = "\t",
        inherited.balloonTimeout = 0;
        add("xml:space preserve keeps white space",
            "<vormlift><job><name>a</name><balloon><title xml:space=\"preserve\">  Update  </title>"
            "<description> Neu </description></balloon></job>"
            "<group xml:space=\"preserve\"><job><name>nested</name></job></group></vormlift>",
            {}, {own});
        // With preserve inherited from the root, " B " keeps its spaces (lowercased to " b "), the
        // two-space run between title children is not collapsed, and a lone tab survives. White
        // space between the root's children does not become a job or a value.
        add("xml:space preserve on the root reaches every value",
            "<vormlift xml:space=\"preserve\">\n  <job><name> B </name><execute>\n  x\n</execute>"
            "<balloon><title><b>a</b>  <b>b</b></title><description>\t</description></balloon></job>\n</vormlift>",
            {}, {inherited});
    }
    {
        // Text that looks like a document type declaration inside a comment or a CDATA
        // section is no declaration.
        Job job = Named("<!doctype x [<!entity e \"v\">]>");
        // The comment is dropped and the CDATA text is kept as plain text, lowercased like any
        // name, so the file loads normally.
        add("DOCTYPE in a comment or CDATA section",
            "<vormlift><!-- <!DOCTYPE vormlift [<!ENTITY e \"v\">]> -->"
            "<job><name><![CDATA[<!DOCTYPE x [<!ENTITY e \"v\">]>]]></name></job></vormlift>",
            {}, {job});
    }
    return cases;
}

// One set of fakes shared by every case in a test; each case builds its own CVormliftApp over
// them.
class JobFileTable : public ::testing::Test {
protected:
    testing::TempDir dir;
    std::unique_ptr<FileSystem> files = MakeFileSystem();
    testing::FakeDesktop desktop;
    testing::FakeNotificationArea notifications;
    FakeVersionService versions;
    // The fake process reports an executable path inside the temp directory.
    testing::FakeProcess process{dir.Path() + "Vormlift.exe", "\"Vormlift.exe\""};
};

TEST_F(JobFileTable, GivesTheExpectedRecords) {
    int index = 0;
    for (const Case& c : Table()) {
        SCOPED_TRACE(c.title);
        // Each case gets its own file name, job0.xml, job1.xml and so on, so no case reads a file
        // written by another.
        const std::string path = dir.Write("job" + std::to_string(index++) + ".xml", c.xml);
        CVormliftApp app(PlatformServices{*files, desktop, process, notifications, versions});
        // LoadJobFile returns the number of jobs loaded; on a mismatch the process's diagnostics
        // are printed to show why.
        ASSERT_EQ(app.LoadJobFile(path), static_cast<int>(c.jobs.size())) << process.diagnostics;
        ASSERT_EQ(app.Jobs().size(), c.jobs.size());
        for (std::size_t i = 0; i < c.jobs.size(); ++i) EXPECT_EQ(Describe(*app.Jobs()[i]), Describe(c.jobs[i]));
        ASSERT_EQ(app.Conditions().size(), c.conditions.size());
        for (std::size_t i = 0; i < c.conditions.size(); ++i)
            EXPECT_EQ(Describe(*app.Conditions()[i]), Describe(c.conditions[i]));
    }
    // A job file that loads shows no message, so across all cases the desktop must have shown
    // nothing.
    EXPECT_TRUE(desktop.shown.empty());
}

// A document type declaration could define entities that change values (turning a relative
// path into a root-level one) or read other files: every job file with one is refused, as a
// file that is not well-formed, and nothing of it is loaded.
TEST_F(JobFileTable, RefusesEveryDocumentType) {
    // These files exist so that a refusal cannot come from a missing entity or subset file; the
    // declaration itself must be what is refused.
    dir.Write("secret.txt", "C:");
    dir.Write("jobs.dtd", "<!ENTITY base \"C:\">");
    const struct {
        const char* title;
        std::string xml;
    } cases[] = {
        {"internal entity", "<!DOCTYPE vormlift [<!ENTITY base \"C:\">]>"
                            "<vormlift><job><object><source>&base;\\update.zip</source></object></job></vormlift>"},
        {"internal subset, entity unused",
         "<!DOCTYPE vormlift [<!ELEMENT vormlift ANY>]><vormlift><job><name>a</name></job></vormlift>"},
        {"external entity", "<!DOCTYPE vormlift [<!ENTITY base SYSTEM \"secret.txt\">]>"
                            "<vormlift><job><object><source>&base;\\update.zip</source></object></job></vormlift>"},
        {"external subset", "<!DOCTYPE vormlift SYSTEM \"jobs.dtd\"><vormlift><job><name>a</name></job></vormlift>"},
        {"no subset at all", "<!DOCTYPE vormlift><vormlift><job><name>a</name></job></vormlift>"},
        {"after the declaration, a comment and a processing instruction",
         "<?xml version=\"1.0\"?><!-- jobs --><?pi x?>\n<!DOCTYPE vormlift><vormlift><job/></vormlift>"},
        {"UTF-16", Utf16Le("<?xml version=\"1.0\" encoding=\"UTF-16\"?><!DOCTYPE vormlift><vormlift><job/></vormlift>")},
    };
    // Every case rewrites the same doctype.xml, and shown is cleared first, so exactly one message
    // is counted per case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const std::string path = dir.Write("doctype.xml", c.xml);
        desktop.shown.clear();
        CVormliftApp app(PlatformServices{*files, desktop, process, notifications, versions});
        // -1 marks a refused file, unlike a job count of 0, and neither jobs nor conditions may be
        // kept from it.
        EXPECT_EQ(app.LoadJobFile(path), -1);
        EXPECT_TRUE(app.Jobs().empty());
        EXPECT_TRUE(app.Conditions().empty());
        ASSERT_EQ(desktop.shown.size(), 1u);
        EXPECT_EQ(desktop.shown[0].text, messages::JobFileNotWellFormed());
    }
}

}  // namespace
}  // namespace vormlift
