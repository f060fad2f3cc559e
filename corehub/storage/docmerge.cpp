#include "corehub/storage/docmerge.h"

#include <set>
#include <vector>

#include "platform/xmldoc.h"

namespace zv {
namespace {

bool IsNameEnd(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>'; }

// Where the tag or markup starting at i ends (past its '>'), npos when the
// damage comes first: the end of the bytes or a zero byte.
size_t MarkupEnd(std::string_view b, size_t i, std::string_view close) {
  size_t j = b.find(close, i);
  if (j == std::string_view::npos) return j;
  if (b.substr(i, j - i).find('\0') != std::string_view::npos) return std::string_view::npos;
  return j + close.size();
}

// Past the '>' of a start or end tag at i, quotes respected.
size_t TagEnd(std::string_view b, size_t i) {
  char quote = 0;
  for (size_t j = i + 1; j < b.size(); ++j) {
    char c = b[j];
    if (c == '\0') return std::string_view::npos;
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '<') {
      return std::string_view::npos;
    } else if (c == '>') {
      return j + 1;
    }
  }
  return std::string_view::npos;
}

// Scans b up to limit: the offset after the last tag read whole and the
// elements open there.
size_t ScanWhole(std::string_view b, size_t limit, std::vector<std::string>& open, bool& rootSeen) {
  open.clear();
  b = b.substr(0, limit);
  size_t i = 0, safe = 0;
  rootSeen = false;
  while (i < b.size()) {
    if (b[i] == '\0') break;
    if (b[i] != '<') {
      ++i;
      continue;
    }
    size_t end;
    std::string_view rest = b.substr(i);
    if (rest.starts_with("<?")) {
      end = MarkupEnd(b, i, "?>");
    } else if (rest.starts_with("<!--")) {
      end = MarkupEnd(b, i, "-->");
    } else if (rest.starts_with("<![CDATA[")) {
      end = MarkupEnd(b, i, "]]>");
    } else if (rest.starts_with("<!")) {
      end = MarkupEnd(b, i, ">");
    } else if (rest.starts_with("</")) {
      end = TagEnd(b, i);
      if (end == std::string_view::npos) break;
      std::string_view name = b.substr(i + 2, end - 1 - (i + 2));
      while (!name.empty() && IsNameEnd(name.back())) name.remove_suffix(1);
      if (open.empty() || open.back() != name) break;  // not the end of what is open
      open.pop_back();
      i = safe = end;
      if (open.empty()) break;  // the root is closed
      continue;
    } else {
      end = TagEnd(b, i);
      if (end == std::string_view::npos) break;
      size_t n = i + 1;
      while (n < end && !IsNameEnd(b[n])) ++n;
      if (n == i + 1) break;
      if (b[end - 2] != '/') open.emplace_back(b.substr(i + 1, n - i - 1));
      rootSeen = true;
      i = safe = end;
      continue;
    }
    if (end == std::string_view::npos) break;
    i = safe = end;
  }
  return safe;
}

// The byte the XML layer names in its error, npos when it names none.
size_t ErrorByte(const std::string& error) {
  size_t at = error.rfind(" at byte ");
  if (at == std::string::npos) return std::string::npos;
  size_t v = 0, i = at + 9;
  if (i >= error.size() || error[i] < '0' || error[i] > '9') return std::string::npos;
  for (; i < error.size() && error[i] >= '0' && error[i] <= '9'; ++i) v = v * 10 + static_cast<size_t>(error[i] - '0');
  return v;
}

plat::XmlNode LastElementChild(plat::XmlNode n) {
  plat::XmlNode last;
  for (plat::XmlNode c = n.FirstChild(); c; c = c.NextSibling())
    if (c.NodeType() == plat::XmlNodeType::Element) last = c;
  return last;
}

EZvDocPart PartOf(plat::XmlNode e, DocPartOf part, std::string& key) {
  key.clear();
  return part(e, key);
}

// A row's key within its document: the keys of its containers, then its own.
std::string Scoped(const std::string& path, plat::XmlNode e, const std::string& key) {
  return path + '\x1E' + std::string(e.LocalName()) + '\x1F' + key;
}

void CollectRows(plat::XmlNode n, const std::string& path, DocPartOf part, std::set<std::string>& keys,
                 size_t& count) {
  std::string key;
  for (plat::XmlNode c = n.FirstChild(); c; c = c.NextSibling()) {
    if (c.NodeType() != plat::XmlNodeType::Element) continue;
    EZvDocPart p = PartOf(c, part, key);
    if (p == EZvDocPart::Row) {
      keys.insert(Scoped(path, c, key));
      ++count;
    } else if (p == EZvDocPart::Container) {
      CollectRows(c, Scoped(path, c, key), part, keys, count);
    }
  }
}

void CopyAttributes(plat::XmlNode to, plat::XmlNode from) {
  from.ForEachAttribute([&](std::string_view name, std::string_view value) {
    // A declaration the copy needs is made by AddChild.
    if (name == "xmlns" || name.starts_with("xmlns:")) return;
    to.SetAttribute(name, value);
  });
}

void CopyInto(plat::XmlNode to, plat::XmlNode from) {
  CopyAttributes(to, from);
  if (from.IsTextElement()) {
    to.SetText(from.Text());
    return;
  }
  for (plat::XmlNode c = from.FirstChild(); c; c = c.NextSibling())
    if (c.NodeType() == plat::XmlNodeType::Element)
      if (plat::XmlNode made = to.AddChild(c.NodeName(), c.NamespaceURI())) CopyInto(made, c);
}

plat::XmlNode FindContainer(plat::XmlNode parent, plat::XmlNode like, const std::string& key, DocPartOf part) {
  std::string k;
  for (plat::XmlNode c = parent.FirstChild(); c; c = c.NextSibling())
    if (c.NodeType() == plat::XmlNodeType::Element && c.LocalName() == like.LocalName() &&
        c.NamespaceURI() == like.NamespaceURI() && PartOf(c, part, k) == EZvDocPart::Container && k == key)
      return c;
  return plat::XmlNode();
}

// A container of the document, found or made only when a row goes into it.
struct Lazy {
  plat::XmlNode node;
  Lazy* parent = nullptr;
  plat::XmlNode like;  // the backup's container it stands for
  plat::XmlNode Get() {
    if (node || !parent) return node;
    plat::XmlNode above = parent->Get();
    if (!above) return node;
    node = above.AddChild(like.NodeName(), like.NamespaceURI());
    if (node) CopyAttributes(node, like);
    return node;
  }
};

// The rows below from whose keys are not in keys go under to, in
// containers of the same keys.
void MergeUnder(Lazy& to, plat::XmlNode from, const std::string& path, DocPartOf part, std::set<std::string>& keys,
                size_t& added) {
  std::string key;
  for (plat::XmlNode c = from.FirstChild(); c; c = c.NextSibling()) {
    if (c.NodeType() != plat::XmlNodeType::Element) continue;
    EZvDocPart p = PartOf(c, part, key);
    if (p == EZvDocPart::Row) {
      if (!keys.insert(Scoped(path, c, key)).second) continue;
      plat::XmlNode into = to.Get();
      if (!into) return;
      if (plat::XmlNode made = into.AddChild(c.NodeName(), c.NamespaceURI())) {
        CopyInto(made, c);
        ++added;
      }
    } else if (p == EZvDocPart::Container) {
      Lazy below{to.node ? FindContainer(to.node, c, key, part) : plat::XmlNode(), &to, c};
      MergeUnder(below, c, Scoped(path, c, key), part, keys, added);
    } else if (!to.node || !to.node.FindNode(c.LocalName(), c.NamespaceURI())) {
      // Something else the document lost whole (its identity cut away).
      plat::XmlNode into = to.Get();
      if (!into) return;
      if (plat::XmlNode made = into.AddChild(c.NodeName(), c.NamespaceURI())) CopyInto(made, c);
    }
  }
}

// The elements below n in document order.
void Elements(plat::XmlNode n, std::vector<plat::XmlNode>& out) {
  for (plat::XmlNode c = n.FirstChild(); c; c = c.NextSibling())
    if (c.NodeType() == plat::XmlNodeType::Element) {
      out.push_back(c);
      Elements(c, out);
    }
}

// Removes the elements whose places (counted as Elements counts them) are
// in which, with all below them.
void RemoveByIndex(plat::XmlNode n, const std::set<size_t>& which, size_t& index, size_t& removed) {
  for (plat::XmlNode c = n.FirstChild(); c;) {
    plat::XmlNode next = c.NextSibling();
    if (c.NodeType() == plat::XmlNodeType::Element) {
      size_t mine = index++;
      std::vector<plat::XmlNode> below;
      Elements(c, below);
      if (which.count(mine)) {
        n.RemoveChild(c);
        ++removed;
        index += below.size();
      } else {
        RemoveByIndex(c, which, index, removed);
      }
    }
    c = next;
  }
}

}  // namespace

bool ReadablePart(std::string_view bytes, std::string& out, size_t& open) {
  std::vector<std::string> stack;
  size_t limit = bytes.size();
  // The scan finds cuts and zeros; what the XML layer refuses before them
  // moves the limit back to that byte, until what is left loads.
  for (int round = 0; round < 64; ++round) {
    bool rootSeen = false;
    size_t safe = ScanWhole(bytes, limit, stack, rootSeen);
    if (!rootSeen) return false;
    out.assign(bytes.substr(0, safe));
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) out.append("</").append(*it).append(">");
    plat::XmlDocument check;
    if (check.LoadFromBytes(out)) {
      open = stack.size();
      return true;
    }
    size_t at = ErrorByte(check.LastError());
    if (at == std::string::npos || at >= safe) {
      // Refused within what was closed here: back to before the element
      // that was open last.
      if (safe == 0) return false;
      limit = safe - 1;
    } else {
      limit = at;
    }
  }
  return false;
}

void DropCutRows(plat::XmlDocument& doc, size_t open, DocPartOf part) {
  plat::XmlNode n = doc.DocumentElement();
  std::string key;
  for (size_t depth = 1; n && depth < open; ++depth) {
    plat::XmlNode child = LastElementChild(n);
    if (!child) return;
    if (PartOf(child, part, key) != EZvDocPart::Container) {
      n.RemoveChild(child);
      return;
    }
    n = child;
  }
}

TZvMergeCount MergeRows(plat::XmlDocument& doc, const plat::XmlDocument& backup, DocPartOf part) {
  TZvMergeCount count;
  plat::XmlNode root = doc.DocumentElement(), from = backup.DocumentElement();
  if (!root || !from || root.LocalName() != from.LocalName() || root.NamespaceURI() != from.NamespaceURI()) return count;
  std::set<std::string> keys;
  CollectRows(root, std::string(), part, keys, count.nKept);
  Lazy top{root, nullptr, from};
  MergeUnder(top, from, std::string(), part, keys, count.nAdded);
  return count;
}

size_t ElementIndex(const plat::XmlDocument& doc, plat::XmlNode element) {
  std::vector<plat::XmlNode> all;
  if (plat::XmlNode root = doc.DocumentElement()) {
    all.push_back(root);
    Elements(root, all);
  }
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i] == element) return i;
  return static_cast<size_t>(-1);
}

size_t RemoveElements(plat::XmlDocument& doc, const std::vector<size_t>& indices) {
  std::set<size_t> which(indices.begin(), indices.end());
  size_t removed = 0, index = 1;  // 0 is the root, never removed
  if (plat::XmlNode root = doc.DocumentElement()) RemoveByIndex(root, which, index, removed);
  return removed;
}

}  // namespace zv
