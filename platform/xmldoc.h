// The XML document object of the document stores: a DOM over the system's
// RDF/XML documents, which are GBK text declared "GB2312".
//
// Loading (XmlDocument::LoadFromBytes):
// - At most kXmlMaxBytes (33,554,432) bytes: a buffer of exactly that size
//   is accepted, one byte more is refused before anything happens, and the
//   document keeps its content.
// - Otherwise the old content is released first, so after any other error
//   the document is empty; LastError() tells what was wrong.
// - The declaration may name "GB2312" or "GBK" (any letter case) or no
//   encoding, or be absent; every other encoding, and a byte order mark, is
//   refused, since the bytes are taken as GBK whatever is declared.
// - Text bytes are kept exactly as they stand (GBK is never converted).
//   &amp; &lt; &gt; &quot; &apos; are decoded; a numeric character reference
//   becomes the GBK bytes of its character, and one whose character GBK
//   cannot represent is an error, as is any other entity.
// - Whitespace-only text between elements is dropped, so an element holding
//   only blanks and line ends has no child nodes. Comments, CDATA sections
//   and processing instructions are kept; a DOCTYPE is checked and dropped.
// - Well-formedness, as expat reads the bytes as GBK with namespaces: one
//   root element, no control characters, whole GBK characters (0x80 and
//   0xFF stand only as a trail byte and never), no repeated attribute,
//   every prefix declared by an in-scope xmlns attribute, names of the GBK
//   characters XML lets stand in them (each part starting with one that
//   may start a name, whatever the trail byte), processing instruction
//   targets without a colon, at most one DOCTYPE and before the root.
// - The loader's own rules besides the encoding: a GBK pair the converter
//   has no character for is kept in text as it stands (it stands in no
//   name), and a DOCTYPE's internal subset may hold only blanks, comments
//   and processing instructions (no DTD is read, so a declaration would be
//   read without its meaning).
//
// Saving (XmlDocument::SaveToBytes) gives one form: the declaration
// <?xml version="1.0" encoding="GB2312"?> and a line feed, then the tree with
// no indentation and no line end added, <x/> for an element without
// children, &amp; &lt; &gt; in text, and also &quot; and &#9; &#10; &#13; in
// attribute values, so that a load gives back the same values. A text that
// is only whitespace is written as character references (it would be
// dropped otherwise); a carriage return in text as &#13;. Attributes keep
// their order. Saving twice gives the same bytes, and so does saving what a
// saved form loads into.
//
// Namespaces: an element's namespace comes from its prefix (or the default
// namespace) through the xmlns attributes in scope; attribute names are
// plain texts compared as written.
//
// Nodes are light handles. A handle stays valid while its node is in the
// document; removing the node (RemoveChild, SetText on its parent, Clear,
// LoadFromBytes) leaves the handle dangling, as a DOM pointer would. Texts
// set through the object lose the control characters that XML 1.0 cannot
// hold (bytes 0x00-0x08, 0x0B, 0x0C, 0x0E-0x1F; never part of a GBK
// character), so that what is in memory is what a save and load give back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/api.h"

namespace pugi {
struct xml_node_struct;
}

namespace plat {

class XmlBytesWriter;
struct XmlNodeAccess;

inline constexpr size_t kXmlMaxBytes = 32u * 1024 * 1024;

enum class XmlNodeType { Null, Document, Element, Text, CData, Comment, ProcessingInstruction };

class PLAT_API XmlNode {
 public:
  XmlNode() = default;

  bool IsNull() const { return m_node == nullptr; }
  explicit operator bool() const { return m_node != nullptr; }
  bool operator==(const XmlNode& other) const = default;

  XmlNodeType NodeType() const;
  // The qualified name as written ("qelo:pt_group"); "#text",
  // "#cdata-section", "#comment", "#document", a processing instruction's
  // target. The views stay valid until the node is renamed or removed.
  std::string_view NodeName() const;
  std::string_view LocalName() const;  // of an element: its name after the prefix
  std::string_view NamespaceURI() const;  // of an element; empty when none
  // Of an element: the namespace its xmlns attributes and its ancestors'
  // bind prefix to ("" the default one); empty when none.
  std::string_view NamespaceOfPrefix(std::string_view prefix) const;
  // Of an element: whether an xmlns attribute of its own binds a prefix
  // (or the default namespace); without one its children's prefixes mean
  // what they mean at its parent.
  bool DeclaresNamespaces() const;

  // Child nodes of any kind, in document order.
  bool HasChildNodes() const;
  XmlNode FirstChild() const;
  XmlNode NextSibling() const;
  // The first child element with this local name in this namespace.
  XmlNode FindNode(std::string_view localName, std::string_view namespaceURI) const;

  // An element whose only child is one text or CDATA node.
  bool IsTextElement() const;
  // Of a text, CDATA, comment or processing instruction: its value; of an
  // element: the text and CDATA of everything below it, in order.
  std::string Text() const;
  // Of an element: replaces every child with one text node; an empty text
  // leaves the element without children. Of a text node: its value.
  bool SetText(std::string_view text);

  // Attributes of an element, by name as written; absent is nullopt.
  std::optional<std::string> Attribute(std::string_view name) const;
  // The same without a copy; the view is valid until the attribute is set
  // again or its element removed.
  std::optional<std::string_view> AttributeView(std::string_view name) const;
  bool HasAttribute(std::string_view name) const;
  // Of an element: visit(context, name, value) for each attribute in
  // document order, for a reader that takes a row's attributes in one walk.
  // The views are valid as AttributeView's are.
  using AttributeVisit = void (*)(void* context, std::string_view name, std::string_view value);
  void ForEachAttribute(AttributeVisit visit, void* context) const;
  template <typename Visit>
  void ForEachAttribute(Visit&& visit) const {
    using V = std::remove_reference_t<Visit>;
    ForEachAttribute([](void* c, std::string_view n, std::string_view v) { (*static_cast<V*>(c))(n, v); },
                     const_cast<void*>(static_cast<const void*>(&visit)));
  }
  // Sets an existing attribute where it stands, or appends a new one last.
  bool SetAttribute(std::string_view name, std::string_view value);

  // Appends an element as the last child (of an element, or of the document
  // while it has no root element). A prefix bound to namespaceURI in scope
  // gets no declaration; otherwise the new element declares it
  // (xmlns:p="uri", or xmlns="uri" for an unprefixed name). Null when the
  // name is no XML name or a prefixed name has no namespace.
  XmlNode AddChild(std::string_view qualifiedName, std::string_view namespaceURI);
  // Removes a child node and everything below it; false when child is not
  // a child of this node.
  bool RemoveChild(XmlNode child);
  // Removes the first child element found as FindNode finds it.
  bool RemoveFirstChild(std::string_view localName, std::string_view namespaceURI);

 private:
  friend class XmlDocument;
  friend class XmlAttributeSlots;
  friend struct XmlNodeAccess;
  explicit XmlNode(pugi::xml_node_struct* node) : m_node(node) {}
  pugi::xml_node_struct* m_node = nullptr;
};

// The attributes of an element by the place of their name in a fixed list
// of names, taken in one walk over the element: for a reader that takes a
// row's fields into a record. A name outside the list is passed over; of a
// name listed twice the first place gets the value.
class PLAT_API XmlAttributeSlots {
 public:
  // The names must outlive the slots (the callers' constants).
  explicit XmlAttributeSlots(std::vector<std::string_view> names);
  size_t Count() const { return m_names.size(); }
  // values[i] becomes the value of names[i], nullopt when absent; values
  // holds Count() entries. The views are valid as AttributeView's are.
  void Read(XmlNode element, std::optional<std::string_view>* values) const;

 private:
  static size_t Hash(std::string_view name);
  static constexpr size_t kSlots = 512;
  std::vector<std::string_view> m_names;
  std::vector<uint8_t> m_firstPlace;  // 1 where a name is listed the first time
  std::vector<std::string> m_zeroEnded;  // the names with their zero byte
  uint16_t m_slots[kSlots] = {};  // place + 1; 0 free
};

// An element or attribute name checked once, for a writer that writes the
// same few constant names for thousands of elements (a static made from a
// literal): XmlOut takes it without checking it again. One that is no XML
// name is refused where it is used, as its text would be.
class PLAT_API XmlName {
 public:
  explicit XmlName(std::string_view name);

 private:
  friend class XmlOut;
  std::string m_name;
  size_t m_colon = 0;  // 0: no prefix
  bool m_valid = false;
};

// Elements written straight into a document's saved form, in the form
// SaveToBytes gives the same elements built through XmlNode: for a writer
// that would otherwise build many rows an attribute at a time only to save
// them. Names are written as given (the caller's constants, valid XML
// names); texts and values lose the
// control characters SetText and SetAttribute drop.
class XmlOut;

class PLAT_API XmlWriter {
 public:
  // "<name"; the attributes follow.
  void Start(std::string_view qualifiedName);
  void Attribute(std::string_view name, std::string_view value);
  // The text of the element started last, as SetText gives it; an empty
  // text writes nothing.
  void Text(std::string_view text);
  // Ends the element started last: "/>" when it holds nothing.
  void End();
  void Finish();  // ends every element still open
  // The parent whose children are written, as an element to write into.
  XmlOut Parent();

 private:
  friend struct XmlNodeAccess;
  friend class XmlOut;
  XmlWriter(XmlBytesWriter* out, void (*onContent)(void*), void* context, XmlNode scope)
      : m_out(out), m_onContent(onContent), m_context(context), m_scope(scope) {}
  void Content();
  void EndTo(size_t depth);
  std::string_view Resolve(std::string_view prefix);

  struct Open {
    size_t nameAt, nameSize;  // where its name stands in the saved form
    bool content;
    bool declared;  // the last of m_declarations is its own
  };
  struct Declaration {
    std::string prefix, uri;
  };
  XmlBytesWriter* m_out;
  void (*m_onContent)(void*);
  void* m_context;
  XmlNode m_scope;
  std::vector<Open> m_open;
  std::vector<Declaration> m_declarations;  // of the open elements, in their order
  // The last prefix looked up in the scope, which does not change.
  std::string m_scopePrefix;
  std::string_view m_scopeUri;
  bool m_scopeKnown = false;
};

// An element being written: a node of a document, edited through XmlNode,
// or one written straight through an XmlWriter (XmlDocument::
// SaveToBytesReplacing), so that one writer serves both. Written straight,
// an element takes its attributes before its children, each name once, and
// a text only when it has no children: what a call cannot write is refused
// (false, or the null element).
class PLAT_API XmlOut {
 public:
  XmlOut() = default;
  XmlOut(XmlNode node) : m_node(node) {}  // NOLINT: a node is an element to write
  explicit operator bool() const { return m_writer || m_node; }

  XmlOut AddChild(std::string_view qualifiedName, std::string_view namespaceURI);
  XmlOut AddChild(const XmlName& qualifiedName, std::string_view namespaceURI);
  bool SetAttribute(std::string_view name, std::string_view value);
  bool SetAttribute(const XmlName& name, std::string_view value);
  bool SetText(std::string_view text);

 private:
  friend class XmlWriter;
  XmlOut(XmlWriter* writer, size_t depth) : m_writer(writer), m_depth(depth) {}
  // Written straight, of a name known to be valid (colon: its prefix's end).
  XmlOut AddValidChild(std::string_view qualifiedName, size_t colon, std::string_view namespaceURI);
  bool SetValidAttribute(std::string_view name, std::string_view value);
  XmlNode m_node;
  XmlWriter* m_writer = nullptr;
  size_t m_depth = 0;  // open elements of the writer while it is the last
};

class PLAT_API XmlDocument {
 public:
  XmlDocument();
  ~XmlDocument();
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;

  // See the top of this file. True when loaded; otherwise LastError().
  bool LoadFromBytes(std::string_view bytes);
  // LoadFromBytes parsing the bytes themselves, which the document keeps:
  // no copy of a large document. A refused size leaves bytes as they were.
  bool LoadInPlace(std::string&& bytes);
  const std::string& LastError() const;
  // The saved form; empty for a document without a root element.
  std::string SaveToBytes() const;
  // The saved form with the children of the element parent replaced: those
  // keep(child) is true for, then the elements more writes, as if they had
  // been appended with AddChild (a declaration a new element would get is
  // the writer's to write). The document itself does not change.
  using KeepChild = std::function<bool(XmlNode child)>;
  using WriteMore = std::function<void(XmlWriter& out)>;
  std::string SaveToBytesReplacing(XmlNode parent, const KeepChild& keep, const WriteMore& more) const;
  // Releases the content.
  void Clear();

  // The document node: its children are the root element and the comments
  // and processing instructions around it.
  XmlNode DocumentNode() const;
  XmlNode DocumentElement() const;
  // FindNode among the document's own children.
  XmlNode FindNode(std::string_view localName, std::string_view namespaceURI) const {
    return DocumentNode().FindNode(localName, namespaceURI);
  }

 private:
  bool Load(std::string_view bytes, std::string* kept);
  std::string Save(const void* replaced) const;
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace plat
