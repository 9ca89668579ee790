#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vormlift {

/// A failure of the XML component while a loaded document is walked.
class XmlAccessError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Prepares the XML component for this thread (COM on Windows). Call once at start-up.
void InitializeXmlComponent();

class CXmlNodeList;

/// One element of a loaded document, or the empty wrapper for an element that does not exist.
class CXmlNodeWrapper {
public:
    struct Node;  // the component's node, defined per platform

    CXmlNodeWrapper();
    explicit CXmlNodeWrapper(std::shared_ptr<Node> node);
    virtual ~CXmlNodeWrapper();

    bool IsValid() const { return m_node != nullptr; }

    /// The element children of this node named exactly `name`, in document order;
    /// null on an empty wrapper or when the lookup fails.
    std::unique_ptr<CXmlNodeList> SelectNodes(const std::string& name) const;

    /// The first element child named exactly `name`; the empty wrapper when there is none.
    CXmlNodeWrapper SelectSingleNode(const std::string& name) const;

    /// The character data of this element and all its descendants, in document order,
    /// as UTF-8; empty on an empty wrapper. Throws XmlAccessError when the component fails.
    std::string GetText() const;

private:
    std::shared_ptr<Node> m_node;
};

/// The element children found by SelectNodes.
class CXmlNodeList {
public:
    struct Items;

    explicit CXmlNodeList(std::unique_ptr<Items> items);
    ~CXmlNodeList();

    long GetLength() const;
    /// Item `index` (0 to length - 1). Throws XmlAccessError when the component fails.
    CXmlNodeWrapper GetItem(long index) const;

private:
    std::unique_ptr<Items> m_items;
};

/// One parsed document. A document with a document type declaration (DOCTYPE) is not
/// loadable, so no entity, internal or external, ever changes a value.
class CXmlDocumentWrapper {
public:
    struct Document;

    /// Creates the component's document; when that fails, Load returns false.
    CXmlDocumentWrapper();
    virtual ~CXmlDocumentWrapper();

    /// Parses the file at `path` synchronously; the path is a file's path, never a URL.
    /// False when the file is missing, unreadable, no regular file (a FIFO, socket or
    /// device is never read) or not well-formed, when it has a DOCTYPE, or when there is no
    /// document component.
    bool Load(const std::string& path);

    /// Parses `bytes`, a whole document as read from a file, under the same rules as Load; so
    /// that what was checked of the bytes is what is parsed.
    bool LoadBytes(const std::vector<char>& bytes);

    /// The root element; the empty wrapper without a loaded document.
    CXmlNodeWrapper GetDocumentElement() const;

    /// Where and why the last load found the document not well-formed or refused it.
    struct ParseFailure {
        int line = 0;        ///< from 1; 0 when the parser did not say
        int column = 0;      ///< from 1; 0 when the parser did not say
        std::string reason;  ///< the parser's own words; empty after a successful load
    };

    /// The last load's failure; empty after a successful load.
    const ParseFailure& LastParseFailure() const { return m_parseFailure; }

private:
    std::unique_ptr<Document> m_document;
    ParseFailure m_parseFailure;
};

}  // namespace vormlift
