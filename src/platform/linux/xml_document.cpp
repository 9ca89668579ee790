// XML access through libxml2.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <vector>

#include "platform/regular_file.h"
#include "platform/xml_document.h"

namespace vormlift {

struct CXmlDocumentWrapper::Document {
    std::shared_ptr<xmlDoc> doc;
};

struct CXmlNodeWrapper::Node {
    std::shared_ptr<xmlDoc> doc;  // keeps the tree alive as long as any node of it is held
    xmlNodePtr node;
};

struct CXmlNodeList::Items {
    std::vector<std::shared_ptr<CXmlNodeWrapper::Node>> nodes;
};

namespace {

// Nothing is read from outside the job file itself: no DTD, no external entity, no network.
xmlParserInputPtr RefuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

// libxml2 would otherwise print its complaints to standard error.
void IgnoreGenericError(void*, const char*, ...) {}
void IgnoreStructuredError(void*, xmlErrorPtr) {}

void PrepareLibxml2() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(RefuseExternalEntity);
        xmlSetGenericErrorFunc(nullptr, IgnoreGenericError);
        xmlSetStructuredErrorFunc(nullptr, IgnoreStructuredError);
    });
}

bool IsElementNamed(const xmlNode* node, const std::string& name) {
    if (node->type != XML_ELEMENT_NODE) return false;
    std::string qualified;
    if (node->ns != nullptr && node->ns->prefix != nullptr) {
        qualified = reinterpret_cast<const char*>(node->ns->prefix);
        qualified += ':';
    }
    qualified += reinterpret_cast<const char*>(node->name);
    return qualified == name;
}

// A job file with a document type declaration is refused before anything of it is read:
// entities could turn a relative path into another one, and the other platform's parser
// refuses every DTD. The parser's context is the SAX user data.
void RefuseDocumentType(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    parser->_private = parser;  // marks the refusal
    xmlStopParser(parser);
}

// Where the parser stopped and why, in its own words without the line end.
CXmlDocumentWrapper::ParseFailure FailureOf(xmlParserCtxtPtr context) {
    CXmlDocumentWrapper::ParseFailure failure;
    if (context->_private != nullptr) {
        failure.reason = "DOCTYPE";
        if (context->input != nullptr) {
            failure.line = context->input->line;
            failure.column = context->input->col;
        }
        return failure;
    }
    const xmlError* error = xmlCtxtGetLastError(context);
    if (error == nullptr) return failure;
    failure.line = error->line;
    failure.column = error->int2;
    if (error->message != nullptr) failure.reason = error->message;
    while (!failure.reason.empty() && (failure.reason.back() == '\n' || failure.reason.back() == ' '))
        failure.reason.pop_back();
    return failure;
}

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsWhiteSpaceOnly(const char* text) {
    for (; *text != '\0'; ++text) {
        if (!IsXmlSpace(*text)) return false;
    }
    return true;
}

struct TextPiece {
    enum Kind { kText, kCData, kGap } kind;
    std::string text;
};

// The character data below `node` in document order. A text node of white space only, outside
// the reach of xml:space="preserve", is a gap: the Windows build's DOM drops it on loading and
// writes a single space in its place, one for any number of gaps in a row.
void CollectText(const xmlNode* node, std::vector<TextPiece>& pieces) {
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) {
            CollectText(child, pieces);
        } else if (child->content == nullptr) {
            continue;
        } else if (child->type == XML_CDATA_SECTION_NODE) {
            pieces.push_back({TextPiece::kCData, reinterpret_cast<const char*>(child->content)});
        } else if (child->type == XML_TEXT_NODE) {
            const char* text = reinterpret_cast<const char*>(child->content);
            if (!IsWhiteSpaceOnly(text) || xmlNodeGetSpacePreserve(node) == 1) {
                pieces.push_back({TextPiece::kText, text});
            } else if (pieces.empty() || pieces.back().kind != TextPiece::kGap) {
                pieces.push_back({TextPiece::kGap, " "});
            }
        }
    }
}

// The text of an element as the DOM of the Windows build gives it by default (MSXML 3 with
// preserveWhiteSpace false): the character data of all descendants, comments and processing
// instructions left out, gaps of white space as single spaces, and white space removed at
// both ends up to the first CDATA section, unless the element keeps its white space by
// xml:space="preserve".
std::string ElementText(const xmlNode* node) {
    std::vector<TextPiece> pieces;
    CollectText(node, pieces);
    if (xmlNodeGetSpacePreserve(node) != 1) {
        for (auto piece = pieces.begin(); piece != pieces.end() && piece->kind != TextPiece::kCData; ++piece) {
            const auto first = std::find_if_not(piece->text.begin(), piece->text.end(), IsXmlSpace);
            piece->text.erase(piece->text.begin(), first);
            if (!piece->text.empty()) break;
        }
        for (auto piece = pieces.rbegin(); piece != pieces.rend() && piece->kind != TextPiece::kCData; ++piece) {
            const auto last = std::find_if_not(piece->text.rbegin(), piece->text.rend(), IsXmlSpace);
            piece->text.erase(last.base(), piece->text.end());
            if (!piece->text.empty()) break;
        }
    }
    std::string text;
    for (const TextPiece& piece : pieces) text += piece.text;
    return text;
}

}  // namespace

void InitializeXmlComponent() { PrepareLibxml2(); }

CXmlDocumentWrapper::CXmlDocumentWrapper() : m_document(std::make_unique<Document>()) { PrepareLibxml2(); }

CXmlDocumentWrapper::~CXmlDocumentWrapper() = default;

bool CXmlDocumentWrapper::Load(const std::string& path) {
    m_parseFailure = ParseFailure();
    m_document->doc.reset();
    std::vector<char> bytes;
    try {
        std::uint32_t error = 0;
        const std::unique_ptr<InputFile> file = OpenRegularFile(path, error);
        if (!file || !ReadAllBytes(*file, INT_MAX - 1, bytes)) return false;
    } catch (const FileError&) {
        return false;
    }
    return LoadBytes(bytes);
}

bool CXmlDocumentWrapper::LoadBytes(const std::vector<char>& bytes) {
    m_document->doc.reset();
    if (bytes.size() > INT_MAX - 1) return false;
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    if (context == nullptr) return false;
    context->sax->internalSubset = RefuseDocumentType;
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    xmlDocPtr doc = xmlCtxtReadMemory(context, bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, options);
    const bool wellFormed = doc != nullptr && context->wellFormed && context->_private == nullptr;
    m_parseFailure = ParseFailure();
    if (!wellFormed) m_parseFailure = FailureOf(context);
    xmlFreeParserCtxt(context);
    if (!wellFormed) {
        if (doc != nullptr) xmlFreeDoc(doc);
        return false;
    }
    m_document->doc.reset(doc, xmlFreeDoc);
    return true;
}

CXmlNodeWrapper CXmlDocumentWrapper::GetDocumentElement() const {
    if (!m_document->doc) return CXmlNodeWrapper();
    xmlNodePtr root = xmlDocGetRootElement(m_document->doc.get());
    if (root == nullptr) return CXmlNodeWrapper();
    return CXmlNodeWrapper(std::make_shared<CXmlNodeWrapper::Node>(CXmlNodeWrapper::Node{m_document->doc, root}));
}

std::unique_ptr<CXmlNodeList> CXmlNodeWrapper::SelectNodes(const std::string& name) const {
    if (!m_node) return nullptr;
    auto items = std::make_unique<CXmlNodeList::Items>();
    for (xmlNodePtr child = m_node->node->children; child != nullptr; child = child->next) {
        if (IsElementNamed(child, name)) items->nodes.push_back(std::make_shared<Node>(Node{m_node->doc, child}));
    }
    return std::make_unique<CXmlNodeList>(std::move(items));
}

CXmlNodeWrapper CXmlNodeWrapper::SelectSingleNode(const std::string& name) const {
    if (!m_node) return CXmlNodeWrapper();
    for (xmlNodePtr child = m_node->node->children; child != nullptr; child = child->next) {
        if (IsElementNamed(child, name)) return CXmlNodeWrapper(std::make_shared<Node>(Node{m_node->doc, child}));
    }
    return CXmlNodeWrapper();
}

std::string CXmlNodeWrapper::GetText() const {
    if (!m_node) return std::string();
    return ElementText(m_node->node);
}

CXmlNodeWrapper::CXmlNodeWrapper() = default;
CXmlNodeWrapper::CXmlNodeWrapper(std::shared_ptr<Node> node) : m_node(std::move(node)) {}
CXmlNodeWrapper::~CXmlNodeWrapper() = default;

CXmlNodeList::CXmlNodeList(std::unique_ptr<Items> items) : m_items(std::move(items)) {}
CXmlNodeList::~CXmlNodeList() = default;

long CXmlNodeList::GetLength() const { return static_cast<long>(m_items->nodes.size()); }

CXmlNodeWrapper CXmlNodeList::GetItem(long index) const {
    if (index < 0 || index >= GetLength()) throw XmlAccessError("node list index out of range");
    return CXmlNodeWrapper(m_items->nodes[static_cast<std::size_t>(index)]);
}

}  // namespace vormlift
