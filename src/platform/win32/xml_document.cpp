// XML access through the MSXML DOM, reached through COM.
#include <windows.h>
#include <msxml2.h>
#include <ole2.h>

#include <climits>
#include <cstring>
#include <vector>

#include "platform/regular_file.h"
#include "platform/win32/wide_text.h"
#include "platform/xml_document.h"

namespace vormlift {

namespace {

// Owns one COM reference and releases it on destruction; a copy takes its own with AddRef, so each
// copy releases once, and assignment is deleted.
template <typename Interface>
class ComRef {
public:
    ComRef() = default;
    ~ComRef() { Reset(); }
    ComRef(const ComRef& other) : m_ptr(other.m_ptr) {
        if (m_ptr != nullptr) m_ptr->AddRef();
    }
    ComRef& operator=(const ComRef&) = delete;

    Interface* Get() const { return m_ptr; }
    Interface* operator->() const { return m_ptr; }
    explicit operator bool() const { return m_ptr != nullptr; }
    /// Address for an output parameter; releases what was held first.
    Interface** Out() {
        Reset();
        return &m_ptr;
    }
    void Reset() {
        if (m_ptr != nullptr) m_ptr->Release();
        m_ptr = nullptr;
    }

private:
    Interface* m_ptr = nullptr;
};

/// A BSTR that is freed when it goes out of scope.
class Bstr {
public:
    explicit Bstr(const wchar_t* text) : m_bstr(SysAllocString(text)) {}
    Bstr() = default;
    ~Bstr() { SysFreeString(m_bstr); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR Get() const { return m_bstr; }
    // Frees what is held and clears the pointer first, so a call that writes nothing leaves null,
    // which callers read as empty text.
    BSTR* Out() {
        SysFreeString(m_bstr);
        m_bstr = nullptr;
        return &m_bstr;
    }

private:
    BSTR m_bstr = nullptr;
};

// The version-independent DOM document class and the document interface.
const CLSID kDomDocumentClass = {0xF6D90F11, 0x9C73, 0x11D3, {0xB3, 0x2E, 0x00, 0xC0, 0x4F, 0x99, 0x0B, 0xB4}};
const IID kDomDocumentInterface = {0x2933BF81, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
const IID kDomDocument2Interface = {0x2933BF95, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

}  // namespace

// The platform bodies of the header's opaque types; copies of a CXmlNodeWrapper share one Node
// through its shared_ptr, and with it one COM reference.
struct CXmlDocumentWrapper::Document {
    ComRef<IXMLDOMDocument> doc;
};

struct CXmlNodeWrapper::Node {
    ComRef<IXMLDOMNode> node;
};

struct CXmlNodeList::Items {
    ComRef<IXMLDOMNodeList> list;
    // Read once by SelectNodes right after the list is made; GetLength returns this cached value.
    long length = 0;
};

void InitializeXmlComponent() { CoInitialize(nullptr); }

// Created through IUnknown, started with OleRun, then asked for the document interface; any
// failing step leaves doc null, so LoadBytes returns false.
CXmlDocumentWrapper::CXmlDocumentWrapper() : m_document(std::make_unique<Document>()) {
    ComRef<IUnknown> unknown;
    if (FAILED(CoCreateInstance(kDomDocumentClass, nullptr, CLSCTX_ALL, IID_IUnknown,
                                reinterpret_cast<void**>(unknown.Out()))))
        return;
    if (FAILED(OleRun(unknown.Get()))) return;
    unknown->QueryInterface(kDomDocumentInterface, reinterpret_cast<void**>(m_document->doc.Out()));
}

CXmlDocumentWrapper::~CXmlDocumentWrapper() = default;

namespace {

// `bytes` as a byte array for `load`, so that nothing is ever read as a URL (where %41 would
// stand for A) and the document's own declaration or byte-order mark decides its encoding.
bool BytesIntoVariant(const std::vector<char>& bytes, VARIANT& variant) {
    // The count goes to SafeArrayCreateVector as a ULONG; Load passes the same LONG_MAX to
    // ReadAllBytes.
    if (bytes.size() > LONG_MAX) return false;
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
    if (array == nullptr) return false;
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data))) {
        SafeArrayDestroy(array);
        return false;
    }
    if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
    SafeArrayUnaccessData(array);
    // From here the variant owns the array; VariantClear in LoadBytes destroys it.
    variant.vt = VT_ARRAY | VT_UI1;
    variant.parray = array;
    return true;
}

// True when the loaded document has a document type declaration.
// Where the component stopped and why, in its own words without the line end.
CXmlDocumentWrapper::ParseFailure FailureOf(IXMLDOMDocument* doc) {
    // Each field is set only when its getter succeeds, so a component that says nothing leaves
    // line and column 0 and the reason empty.
    CXmlDocumentWrapper::ParseFailure failure;
    ComRef<IXMLDOMParseError> error;
    if (FAILED(doc->get_parseError(error.Out())) || !error) return failure;
    long line = 0;
    long column = 0;
    if (SUCCEEDED(error->get_line(&line))) failure.line = static_cast<int>(line);
    if (SUCCEEDED(error->get_linepos(&column))) failure.column = static_cast<int>(column);
    Bstr reason;
    // After narrowing, trailing CR, LF and space characters are stripped: "reason\r\n" becomes
    // "reason".
    if (SUCCEEDED(error->get_reason(reason.Out())) && reason.Get() != nullptr)
        failure.reason = Narrow(reason.Get(), SysStringLen(reason.Get()));
    while (!failure.reason.empty() && std::strchr("\r\n ", failure.reason.back()) != nullptr) failure.reason.pop_back();
    return failure;
}

// Looks first at the doctype property, then at each child of the document node for one of type
// NODE_DOCUMENT_TYPE; a child that cannot be read is skipped.
bool HasDocumentType(IXMLDOMDocument* doc) {
    ComRef<IXMLDOMDocumentType> type;
    if (SUCCEEDED(doc->get_doctype(type.Out())) && type) return true;
    // Also look at the document's own children, in case the component does not report it.
    ComRef<IXMLDOMNodeList> children;
    if (FAILED(doc->get_childNodes(children.Out())) || !children) return false;
    long length = 0;
    // A failing get_length leaves length 0: the loop does not run and the answer is false.
    children->get_length(&length);
    for (long i = 0; i < length; ++i) {
        ComRef<IXMLDOMNode> child;
        DOMNodeType type = NODE_INVALID;
        if (SUCCEEDED(children->get_item(i, child.Out())) && child && SUCCEEDED(child->get_nodeType(&type)) &&
            type == NODE_DOCUMENT_TYPE)
            return true;
    }
    return false;
}

}  // namespace

bool CXmlDocumentWrapper::Load(const std::string& path) {
    // Cleared first, so an unopenable or unreadable file, or a FileError, returns false with an
    // empty failure, not an earlier one.
    m_parseFailure = ParseFailure();
    std::vector<char> bytes;
    try {
        std::uint32_t error = 0;
        const std::unique_ptr<InputFile> file = OpenRegularFile(path, error);
        if (!file || !ReadAllBytes(*file, LONG_MAX, bytes)) return false;
    } catch (const FileError&) {
        return false;
    }
    return LoadBytes(bytes);
}

bool CXmlDocumentWrapper::LoadBytes(const std::vector<char>& bytes) {
    IXMLDOMDocument* doc = m_document->doc.Get();
    if (doc == nullptr) return false;
    // Settings are applied on every load, before load is called; async off makes load return only
    // once parsing is done.
    doc->put_async(VARIANT_FALSE);
    // Nothing is read from outside the job file itself, and no DTD can make it expand without bound.
    doc->put_resolveExternals(VARIANT_FALSE);
    ComRef<IXMLDOMDocument2> doc2;
    // ProhibitDTD needs IXMLDOMDocument2; without it, or when setProperty fails, the DOCTYPE check
    // after a successful load still runs.
    if (SUCCEEDED(doc->QueryInterface(kDomDocument2Interface, reinterpret_cast<void**>(doc2.Out())))) {
        Bstr name(L"ProhibitDTD");
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_BOOL;
        value.boolVal = VARIANT_TRUE;
        doc2->setProperty(name.Get(), value);
    }

    VARIANT source;
    VariantInit(&source);
    if (!BytesIntoVariant(bytes, source)) return false;
    VARIANT_BOOL success = VARIANT_FALSE;
    const HRESULT result = doc->load(source, &success);
    VariantClear(&source);
    // Reset again so a failure recorded belongs to this load only.
    m_parseFailure = ParseFailure();
    if (FAILED(result) || success != VARIANT_TRUE) {
        m_parseFailure = FailureOf(doc);
        return false;
    }
    // Some implementations of the component load a DTD despite ProhibitDTD: refuse it here.
    if (!HasDocumentType(doc)) return true;
    // A refused DOCTYPE sets only the reason; line and column stay 0.
    m_parseFailure.reason = "DOCTYPE";
    return false;
}

// Throws only when the component fails the call; no document object or no root gives the empty
// wrapper.
CXmlNodeWrapper CXmlDocumentWrapper::GetDocumentElement() const {
    if (!m_document->doc) return CXmlNodeWrapper();
    ComRef<IXMLDOMElement> root;
    if (FAILED(m_document->doc->get_documentElement(root.Out()))) throw XmlAccessError("get_documentElement failed");
    if (!root) return CXmlNodeWrapper();
    auto node = std::make_shared<CXmlNodeWrapper::Node>();
    root->QueryInterface(IID_IXMLDOMNode, reinterpret_cast<void**>(node->node.Out()));
    return node->node ? CXmlNodeWrapper(node) : CXmlNodeWrapper();
}

// The name is handed to selectNodes as its query text. No match still yields a list of length 0.
std::unique_ptr<CXmlNodeList> CXmlNodeWrapper::SelectNodes(const std::string& name) const {
    if (!m_node) return nullptr;
    auto items = std::make_unique<CXmlNodeList::Items>();
    Bstr query(Widen(name).c_str());
    if (FAILED(m_node->node->selectNodes(query.Get(), items->list.Out())) || !items->list) return nullptr;
    items->list->get_length(&items->length);
    return std::make_unique<CXmlNodeList>(std::move(items));
}

CXmlNodeWrapper CXmlNodeWrapper::SelectSingleNode(const std::string& name) const {
    if (!m_node) return CXmlNodeWrapper();
    auto child = std::make_shared<Node>();
    Bstr query(Widen(name).c_str());
    // A failed call and no match both give the empty wrapper; nothing is thrown here, unlike in
    // GetText.
    if (FAILED(m_node->node->selectSingleNode(query.Get(), child->node.Out())) || !child->node)
        return CXmlNodeWrapper();
    return CXmlNodeWrapper(child);
}

std::string CXmlNodeWrapper::GetText() const {
    if (!m_node) return std::string();
    Bstr text;
    if (FAILED(m_node->node->get_text(text.Out()))) throw XmlAccessError("get_text failed");
    // SysStringLen passes the BSTR's own length, so embedded NULs are converted too rather than
    // ending the text.
    return text.Get() == nullptr ? std::string() : Narrow(text.Get(), SysStringLen(text.Get()));
}

CXmlNodeWrapper::CXmlNodeWrapper() = default;
CXmlNodeWrapper::CXmlNodeWrapper(std::shared_ptr<Node> node) : m_node(std::move(node)) {}
CXmlNodeWrapper::~CXmlNodeWrapper() = default;

CXmlNodeList::CXmlNodeList(std::unique_ptr<Items> items) : m_items(std::move(items)) {}
CXmlNodeList::~CXmlNodeList() = default;

long CXmlNodeList::GetLength() const { return m_items->length; }

// A new Node per call, so two calls for one index give separate wrappers; an index the component
// rejects or answers with no node throws.
CXmlNodeWrapper CXmlNodeList::GetItem(long index) const {
    auto item = std::make_shared<CXmlNodeWrapper::Node>();
    if (FAILED(m_items->list->get_item(index, item->node.Out())) || !item->node)
        throw XmlAccessError("get_item failed");
    return CXmlNodeWrapper(item);
}

}  // namespace vormlift
