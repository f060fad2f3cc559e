/*
 * Documents are loaded from bytes, asked through node handles, edited and saved, and the saved
 * bytes are compared exactly. A table of documents drives the main round trip: the same checks run
 * on the input, on its saved form loaded again and on an in-place load. Other tests cover refused
 * input, the size limit, edits, and the writer that puts elements straight into the saved form,
 * whose bytes must equal those of the same elements added as nodes. The table and two document
 * builders also feed the last test, which hands their saved forms to xmllint.
 */
#include "platform/xmldoc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/gbk.h"
#include "tests/support/testing.h"

namespace {

using plat::XmlDocument;
using plat::XmlNode;

const std::string kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
const std::string kRdfs = "http://www.w3.org/2000/01/rdf-schema#";
const std::string kDc = "http://purl.org/dc/elements/1.1/";
const std::string kQelo = "http://zarvowheel.test/qelo#";
// A save puts this text in front of any document that has a root, whatever declaration the input
// had, so expected forms begin with it.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n";

// GBK characters whose trail byte is '\' and '|', and one outside GB2312.
const std::string kTrail5C = "\x95\x5C";
const std::string kTrail7C = "\x81\x7C";
const std::string kGbkOnly = "\x81\x40";

// Input forms may put a line end between the attributes with sep; a save writes one blank before
// each attribute, so expected forms use the default.
std::string RootOpen(const std::string& sep = " ") {
  return "<rdf:RDF" + sep + "xmlns:rdf=\"" + kRdf + "\"" + sep + "xmlns:rdfs=\"" + kRdfs + "\"" + sep +
         "xmlns:dc=\"" + kDc + "\"" + sep + "xmlns:qelo=\"" + kQelo + "\">";
}

// The blank document of the stores, line by line.
std::string BlankDocument() {
  return kDecl + RootOpen("\n") + "\n<qelo:seg_content>\n</qelo:seg_content>\n</rdf:RDF>";
}

// Both steps match local name and namespace, not the prefix. Without the root the first step gives
// an empty handle, on which the second finds nothing, so a caller tests just the result.
XmlNode SegContent(const XmlDocument& doc) {
  return doc.FindNode("RDF", kRdf).FindNode("seg_content", kQelo);
}

std::vector<std::string> Names(XmlNode first) {
  std::vector<std::string> out;
  for (XmlNode n = first; n; n = n.NextSibling()) out.emplace_back(n.NodeName());
  return out;
}

// One document, its exact saved form and the answers it must give. check also runs on the saved
// form loaded again, so it may rely on nothing a save drops. An ASSERT inside it leaves check but
// not the test that called it.
struct DocCase {
  const char* name;
  std::string input;
  std::string saved;  // the exact saved form
  std::function<void(const XmlDocument&)> check;
};

const std::vector<DocCase>& DocCases() {
  static const std::vector<DocCase> cases = {
      {"blank document", BlankDocument(), kDecl + RootOpen() + "<qelo:seg_content/></rdf:RDF>",
       [](const XmlDocument& doc) {
         XmlNode rdf = doc.FindNode("RDF", kRdf);
         ASSERT_TRUE(rdf);
         EXPECT_EQ(rdf, doc.DocumentElement());
         EXPECT_EQ(rdf.NodeName(), "rdf:RDF");
         EXPECT_EQ(rdf.LocalName(), "RDF");
         EXPECT_EQ(rdf.NamespaceURI(), kRdf);
         EXPECT_TRUE(rdf.HasChildNodes());
         EXPECT_FALSE(doc.FindNode("RDF", kQelo));
         XmlNode seg = rdf.FindNode("seg_content", kQelo);
         ASSERT_TRUE(seg);
         EXPECT_EQ(seg.NodeName(), "qelo:seg_content");
         EXPECT_FALSE(seg.HasChildNodes());  // the line end inside is no child
         EXPECT_FALSE(seg.IsTextElement());
         EXPECT_EQ(seg.Text(), "");
         EXPECT_FALSE(seg.NextSibling());
         EXPECT_EQ(rdf.Attribute("xmlns:qelo"), kQelo);
       }},
      {"GBK texts with 0x5C and 0x7C trail bytes",
       kDecl + RootOpen() + "<qelo:seg_content>\n  <qelo:user_doc nickname=\"张" + kTrail5C + "三\" note=\"" +
           kTrail7C + "|\\\" zvid=\"7\">\n    <qelo:title>中文" + kTrail5C + kTrail7C + kGbkOnly +
           "</qelo:title>\n  </qelo:user_doc>\n</qelo:seg_content></rdf:RDF>",
       kDecl + RootOpen() + "<qelo:seg_content><qelo:user_doc nickname=\"张" + kTrail5C + "三\" note=\"" +
           kTrail7C + "|\\\" zvid=\"7\"><qelo:title>中文" + kTrail5C + kTrail7C + kGbkOnly +
           "</qelo:title></qelo:user_doc></qelo:seg_content></rdf:RDF>",
       [](const XmlDocument& doc) {
         XmlNode user = SegContent(doc).FindNode("user_doc", kQelo);
         ASSERT_TRUE(user);
         EXPECT_EQ(user.Attribute("nickname"), "张" + kTrail5C + "三");
         // The value ends in a backslash right before the closing quote. XML has no backslash
         // escapes, so the quote still ends the value, and the trail byte 0x7C before the plain
         // bar stays part of its character.
         EXPECT_EQ(user.Attribute("note"), kTrail7C + "|\\");
         EXPECT_EQ(user.Attribute("zvid"), "7");
         EXPECT_EQ(user.Attribute("missing"), std::nullopt);
         EXPECT_TRUE(user.HasAttribute("zvid"));
         EXPECT_FALSE(user.HasAttribute("Zvid"));
         XmlNode title = user.FindNode("title", kQelo);
         ASSERT_TRUE(title.IsTextElement());
         EXPECT_EQ(title.Text(), "中文" + kTrail5C + kTrail7C + kGbkOnly);
         EXPECT_EQ(user.Text(), title.Text());
         EXPECT_EQ(title.FirstChild().NodeName(), "#text");
       }},
      {"prefixed and unprefixed names in the qelo namespace",
       kDecl + RootOpen() +
           "<qelo:seg_content>"
           "<q2:pt_group xmlns:q2=\"" + kQelo + "\" no=\"0\"/>"
           "<qelo:pt_group no=\"1\"/>"
           "<other:pt_group xmlns:other=\"urn:other\" no=\"2\"/>"
           "<qelo:pt_group no=\"3\"/>"
           "<sysft_keywords xmlns=\"" + kQelo + "\"><t>QUJD</t><t>REVG</t></sysft_keywords>"
           "<t>none</t>"
           "</qelo:seg_content></rdf:RDF>",
       "",  // as read, with no blanks to drop
       [](const XmlDocument& doc) {
         XmlNode seg = SegContent(doc);
         // The search goes by namespace and local name: q2 is bound to the same namespace as qelo,
         // so the element with no 0 is found first.
         XmlNode first = seg.FindNode("pt_group", kQelo);
         ASSERT_TRUE(first);
         EXPECT_EQ(first.NodeName(), "q2:pt_group");
         EXPECT_EQ(first.Attribute("no"), "0");
         // The readers walk on from there and keep the exact qualified name.
         std::vector<std::string> nos;
         for (XmlNode n = first; n; n = n.NextSibling())
           if (n.NodeName() == "qelo:pt_group") nos.push_back(*n.Attribute("no"));
         EXPECT_EQ(nos, (std::vector<std::string>{"1", "3"}));
         EXPECT_EQ(seg.FindNode("pt_group", "urn:other").Attribute("no"), "2");
         XmlNode kw = seg.FindNode("sysft_keywords", kQelo);
         ASSERT_TRUE(kw);
         EXPECT_EQ(kw.NodeName(), "sysft_keywords");
         XmlNode t = kw.FindNode("t", kQelo);
         ASSERT_TRUE(t);
         // t has no prefix and takes the default namespace its parent declares, which is why the
         // lookup with an empty namespace further down fails.
         EXPECT_EQ(t.NamespaceURI(), kQelo);
         EXPECT_EQ(Names(kw.FirstChild()), (std::vector<std::string>{"t", "t"}));
         EXPECT_FALSE(kw.FindNode("t", ""));
         // The last t is outside the default namespace.
         EXPECT_EQ(seg.FindNode("t", "").Text(), "none");
         // FindNode looks at direct children: the two t elements in this namespace lie one level
         // deeper, inside sysft_keywords.
         EXPECT_FALSE(seg.FindNode("t", kQelo));
       }},
      {"whitespace-only content",
       kDecl + "\n<a>\n  <b>  \t\r\n </b>\r\n  <c> x </c>\n  <!-- note -->\n  <d><![CDATA[ <y> ]]></d>\n</a>\n",
       kDecl + "<a><b/><c> x </c><!-- note --><d><![CDATA[ <y> ]]></d></a>",
       [](const XmlDocument& doc) {
         XmlNode a = doc.DocumentElement();
         // The blanks between the elements are gone, while the comment stays and counts as a
         // sibling, so code that walks siblings must expect it.
         EXPECT_EQ(Names(a.FirstChild()), (std::vector<std::string>{"b", "c", "#comment", "d"}));
         XmlNode b = a.FindNode("b", "");
         EXPECT_FALSE(b.HasChildNodes());
         EXPECT_EQ(a.FindNode("c", "").Text(), " x ");
         XmlNode d = a.FindNode("d", "");
         EXPECT_TRUE(d.IsTextElement());
         EXPECT_EQ(d.FirstChild().NodeType(), plat::XmlNodeType::CData);
         EXPECT_EQ(d.Text(), " <y> ");
         EXPECT_FALSE(a.IsTextElement());
       }},
      {"escapes and references",
       kDecl + "<a v=\"&amp;&lt;&gt;&quot;&apos;&#9;&#10;&#13;\" w='\"' x=\"a\tb\nc\">&amp;&lt;&gt;&quot;&apos;&#x4E2D;&#20013;&#x4e02;&#65;</a>",
       kDecl + "<a v=\"&amp;&lt;&gt;&quot;'&#9;&#10;&#13;\" w=\"&quot;\" x=\"a b c\">&amp;&lt;&gt;\"'中中" + kGbkOnly +
           "A</a>",
       [](const XmlDocument& doc) {
         XmlNode a = doc.DocumentElement();
         // A tab or line end written as a reference survives the load, whereas a literal one, as
         // in x, becomes a blank. Hence a save must write these bytes in values as references.
         EXPECT_EQ(a.Attribute("v"), "&<>\"'\t\n\r");
         // The value came in single quotes; a save uses double ones, so the quote inside is
         // written as a reference. In a text quotes stay as they are.
         EXPECT_EQ(a.Attribute("w"), "\"");
         EXPECT_EQ(a.Attribute("x"), "a b c");  // literal blanks in a value are normalised
         // 0x4E2D and 20013 are the same number, so both references decode to one character. The
         // Chinese literals have to be GBK bytes in the built program, as they are compared with
         // bytes of a GBK document.
         EXPECT_EQ(a.Text(), "&<>\"'中中" + kGbkOnly + "A");
       }},
  };
  return cases;
}

TEST(XmlDocument, TableOfDocumentsLoadsAnswersAndSavesStably) {
  for (const DocCase& c : DocCases()) {
    SCOPED_TRACE(c.name);
    XmlDocument doc;
    ASSERT_TRUE(doc.LoadFromBytes(c.input)) << doc.LastError();
    EXPECT_EQ(doc.LastError(), "");
    c.check(doc);
    std::string saved = doc.SaveToBytes();
    // An empty saved field means that the input is already in its saved form.
    EXPECT_EQ(saved, c.saved.empty() ? c.input : c.saved);
    EXPECT_EQ(doc.SaveToBytes(), saved);
    // The saved form reads back into the same document.
    XmlDocument again;
    ASSERT_TRUE(again.LoadFromBytes(saved)) << again.LastError();
    c.check(again);
    EXPECT_EQ(again.SaveToBytes(), saved);
    // Parsed in its own bytes, over a document that held something.
    XmlDocument inPlace;
    ASSERT_TRUE(inPlace.LoadInPlace(BlankDocument()));
    // LoadInPlace takes over the string it is given, so it gets a copy and the shared case stays
    // intact. The load before it would show up in the checks if anything of the earlier document
    // were left.
    ASSERT_TRUE(inPlace.LoadInPlace(std::string(c.input))) << inPlace.LastError();
    c.check(inPlace);
    EXPECT_EQ(inPlace.SaveToBytes(), saved);
  }
}

TEST(XmlDocument, DeclarationAndEncoding) {
  struct Case {
    std::string head;
    bool ok;
  } cases[] = {
      {"<?xml version=\"1.0\" encoding=\"GB2312\"?>", true},
      {"<?xml version=\"1.0\" encoding=\"gbk\"?>\n", true},
      {"<?xml version=\"1.0\"?>", true},
      {"", true},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", false},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", false},
      {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"GB2312\"?>", false},
      {"\xFF\xFE", false},
      {" <?xml version=\"1.0\" encoding=\"GB2312\"?>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head);
    XmlDocument doc;
    EXPECT_EQ(doc.LoadFromBytes(c.head + "<a>中</a>"), c.ok) << doc.LastError();
    if (c.ok) {
      EXPECT_EQ(doc.SaveToBytes(), kDecl + "<a>中</a>");
    }
  }
}

TEST(XmlDocument, ErrorsLeaveTheDocumentEmpty) {
  // A numeric reference must name a character that XML allows and GBK can hold: &#xD800; is a
  // surrogate, and 99999999999 does not fit in 32 bits, so it must be refused and not wrap into
  // some valid number.
  const char* bad[] = {
      "",
      "<?xml version=\"1.0\"?>",
      "<a>",
      "<a></b>",
      "<a/><b/>",
      "<a>&#x1F600;</a>",   // no GBK form
      "<a v=\"&#x20AC;&#128512;\"/>",
      "<a>&#1;</a>",        // no XML character
      "<a>&#xD800;</a>",
      "<a>&#99999999999;</a>",
      "<a>&#;</a>",
      "<a>&nbsp;</a>",      // unknown entity
      "<a>fish & chips</a>",
      "<a v=\"&amp\"/>",
      "<a>\x01</a>",        // control character
      "<p:a/>",             // undeclared prefix
      "<a><p:b/></a>",
      "<a p:v=\"1\"/>",
      "<a xmlns:p=\"\"/>",
      "<a v=\"1\" v=\"2\"/>",
      "<a><!-- x -- y --></a>",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    XmlDocument doc;
    // A good document is loaded first, so the empty tree afterwards shows that the failed load
    // cleared it.
    ASSERT_TRUE(doc.LoadFromBytes(BlankDocument()));
    EXPECT_FALSE(doc.LoadFromBytes(text));
    EXPECT_NE(doc.LastError(), "");
    EXPECT_FALSE(doc.DocumentElement());
    EXPECT_FALSE(doc.DocumentNode().HasChildNodes());
    EXPECT_EQ(doc.SaveToBytes(), "");
    ASSERT_TRUE(doc.LoadInPlace(BlankDocument()));
    EXPECT_FALSE(doc.LoadInPlace(text));
    EXPECT_NE(doc.LastError(), "");
    EXPECT_FALSE(doc.DocumentElement());
  }
  // A zero byte, which a C string would hide.
  XmlDocument doc;
  // The length is given because the string would otherwise end at the zero byte, after four
  // characters.
  EXPECT_FALSE(doc.LoadFromBytes(std::string("<a>x\0y</a>", 10)));
  EXPECT_NE(doc.LastError().find("control"), std::string::npos);
  // A prefix declared further up is in scope; a sibling's is not.
  EXPECT_TRUE(doc.LoadFromBytes("<a xmlns:p=\"urn:p\"><b><p:c p:v=\"1\" xml:lang=\"zh\"/></b></a>"));
  EXPECT_FALSE(doc.LoadFromBytes("<a><b xmlns:p=\"urn:p\"/><p:c/></a>"));
}

// References are found in blocks of the input; one may cross a block end.
TEST(XmlDocument, ReferencesAcrossTheScanBlocks) {
  for (const std::string ref : {"&amp;", "&#20013;", "&#x4e02;"}) {
    // at is the offset of the reference in the whole input, as head and filler together make at
    // bytes. The eight bytes of &#20013; at 4090 take up 4090 to 4097 and cross 4096, while at
    // 4097 the reference lies wholly behind it.
    for (size_t at = 4090; at <= 4097; ++at) {
      SCOPED_TRACE(ref + " at " + std::to_string(at));
      std::string head = kDecl + "<a>";
      std::string text = std::string(at - head.size(), 'x') + ref + "y";
      XmlDocument doc;
      ASSERT_TRUE(doc.LoadFromBytes(head + text + "</a>")) << doc.LastError();
      std::string decoded = ref == "&amp;" ? "&" : ref == "&#20013;" ? "中" : kGbkOnly;
      EXPECT_EQ(doc.DocumentElement().Text(), std::string(at - head.size(), 'x') + decoded + "y");
    }
  }
}

TEST(XmlDocument, SizeLimitAtTheExactByte) {
  const std::string head = kDecl + "<a>";
  const std::string tail = "</a>";
  // Filler brings the whole input, declaration and tags included, to the limit itself, which is
  // still allowed.
  std::string exact = head + std::string(plat::kXmlMaxBytes - head.size() - tail.size(), 'x') + tail;
  ASSERT_EQ(exact.size(), plat::kXmlMaxBytes);
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadFromBytes(exact)) << doc.LastError();
  EXPECT_EQ(doc.SaveToBytes(), exact);

  ASSERT_TRUE(doc.LoadFromBytes(BlankDocument()));
  std::string over = head + std::string(plat::kXmlMaxBytes - head.size() - tail.size() + 1, 'x') + tail;
  EXPECT_FALSE(doc.LoadFromBytes(over));
  EXPECT_NE(doc.LastError(), "");
  // Refused before anything happened: the old content is still there.
  EXPECT_TRUE(SegContent(doc));
  EXPECT_FALSE(doc.LoadInPlace(std::move(over)));
  EXPECT_TRUE(SegContent(doc));
  EXPECT_TRUE(doc.LoadInPlace(std::move(exact))) << doc.LastError();
}

// Builds a document the way the stores' writers do.
std::string EditedDocument() {
  XmlDocument doc;
  EXPECT_TRUE(doc.LoadFromBytes(kDecl + RootOpen() +
                                "<qelo:seg_content><qelo:user_id srvcls=\"1\" zvid=\"2\" privacy=\"3\"/>"
                                "<qelo:account_list/><qelo:old>x</qelo:old></qelo:seg_content></rdf:RDF>"));
  XmlNode seg = SegContent(doc);
  XmlNode user = seg.FindNode("user_id", kQelo);
  EXPECT_TRUE(user.SetAttribute("zvid", "张" + kTrail5C));  // stays second
  EXPECT_TRUE(user.SetAttribute("nickname", "a\"<&>\t\n\r"));   // appended last
  // Removing and adding again moves the element: AddChild appends, so account_list ends up after
  // old in the saved form.
  EXPECT_TRUE(seg.RemoveFirstChild("account_list", kQelo));
  XmlNode list = seg.AddChild("qelo:account_list", kQelo);
  EXPECT_EQ(list.NodeName(), "qelo:account_list");
  EXPECT_EQ(list.NamespaceURI(), kQelo);
  XmlNode login = list.AddChild("qelo:login_account", kQelo);
  login.SetAttribute("zvid", "10001");
  login.SetAttribute("photoid", "");
  XmlNode kw = seg.AddChild("qelo:sysft_keywords", kQelo);
  // An unprefixed name with a namespace that is not the default one in scope makes t declare it,
  // though qelo is bound to the same namespace.
  XmlNode t = kw.AddChild("t", kQelo);
  EXPECT_EQ(t.NamespaceURI(), kQelo);
  t.SetText("QUJD");
  XmlNode t2 = t.AddChild("t", kQelo);  // the default namespace is in scope now
  // A text of blanks alone is saved as references such as &#32;, because a load drops plain blanks
  // that fill a text.
  t2.SetText(" \n ");
  // x is bound nowhere above, so the new element declares it. The carriage return has to be saved
  // as &#13;, for a parser turns a plain CR LF into LF.
  seg.AddChild("x:other", "urn:x").SetText("中" + kTrail7C + " & <b>\r\n");
  seg.AddChild("plain", "").SetText("");
  XmlNode old = seg.FindNode("old", kQelo);
  old.SetText("new");
  EXPECT_EQ(old.Text(), "new");
  EXPECT_TRUE(old.FirstChild().SetText("newer"));
  return doc.SaveToBytes();
}

TEST(XmlDocument, EditsGiveTheWritersOrderAndDeclarations) {
  const std::string saved = EditedDocument();
  EXPECT_EQ(saved, kDecl + RootOpen() +
                       "<qelo:seg_content>"
                       "<qelo:user_id srvcls=\"1\" zvid=\"张" + kTrail5C +
                       "\" privacy=\"3\" nickname=\"a&quot;&lt;&amp;&gt;&#9;&#10;&#13;\"/>"
                       "<qelo:old>newer</qelo:old>"
                       "<qelo:account_list><qelo:login_account zvid=\"10001\" photoid=\"\"/></qelo:account_list>"
                       "<qelo:sysft_keywords><t xmlns=\"" + kQelo + "\">QUJD<t>&#32;&#10;&#32;</t></t>"
                       "</qelo:sysft_keywords>"
                       "<x:other xmlns:x=\"urn:x\">中" + kTrail7C + " &amp; &lt;b&gt;&#13;\n</x:other>"
                       "<plain/>"
                       "</qelo:seg_content></rdf:RDF>");
  // Every value reads back as it was set.
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadFromBytes(saved)) << doc.LastError();
  XmlNode seg = SegContent(doc);
  EXPECT_EQ(seg.FindNode("user_id", kQelo).Attribute("nickname"), "a\"<&>\t\n\r");
  XmlNode t = seg.FindNode("sysft_keywords", kQelo).FindNode("t", kQelo);
  EXPECT_EQ(t.FirstChild().Text(), "QUJD");
  EXPECT_EQ(t.FindNode("t", kQelo).Text(), " \n ");
  EXPECT_TRUE(t.FindNode("t", kQelo).IsTextElement());
  EXPECT_EQ(seg.FindNode("other", "urn:x").Text(), "中" + kTrail7C + " & <b>\r\n");
  EXPECT_FALSE(seg.FindNode("plain", "").HasChildNodes());
  // One walk gives every attribute in its order with its decoded value;
  // an element without attributes and a text node give none.
  std::string walked;
  seg.FindNode("user_id", kQelo).ForEachAttribute([&](std::string_view n, std::string_view v) {
    walked += std::string(n) + "=" + std::string(v) + ";";
  });
  EXPECT_EQ(walked, "srvcls=1;zvid=张" + kTrail5C + ";privacy=3;nickname=a\"<&>\t\n\r;");
  int none = 0;
  seg.FindNode("plain", "").ForEachAttribute([&](std::string_view, std::string_view) { ++none; });
  seg.FindNode("old", kQelo).FirstChild().ForEachAttribute([&](std::string_view, std::string_view) { ++none; });
  EXPECT_EQ(none, 0);
  EXPECT_EQ(doc.SaveToBytes(), saved);
}

TEST(XmlDocument, RemovingAndRefusedEdits) {
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadFromBytes(kDecl + RootOpen() +
                                "<qelo:seg_content><qelo:chat><qelo:msgrow n=\"1\"/><qelo:msgrow n=\"2\"/>"
                                "</qelo:chat><qelo:image-res><qelo:file>a</qelo:file><other/>"
                                "<qelo:file>b</qelo:file></qelo:image-res></qelo:seg_content></rdf:RDF>"));
  XmlNode seg = SegContent(doc);
  XmlNode chat = seg.FindNode("chat", kQelo);
  EXPECT_TRUE(chat.RemoveFirstChild("msgrow", kQelo));
  EXPECT_EQ(chat.FirstChild().Attribute("n"), "2");
  EXPECT_FALSE(chat.RemoveFirstChild("msgrow", "urn:other"));
  EXPECT_TRUE(chat.RemoveFirstChild("msgrow", kQelo));
  EXPECT_FALSE(chat.HasChildNodes());
  EXPECT_FALSE(chat.RemoveFirstChild("msgrow", kQelo));

  // Remove every qelo:file child while walking.
  XmlNode res = seg.FindNode("image-res", kQelo);
  for (XmlNode n = res.FirstChild(); n;) {
    // The sibling is fetched before n is removed, since a removed node no longer leads to the rest
    // of the list.
    XmlNode next = n.NextSibling();
    if (n.NodeName() == "qelo:file") {
      EXPECT_TRUE(res.RemoveChild(n));
    }
    n = next;
  }
  EXPECT_EQ(Names(res.FirstChild()), std::vector<std::string>{"other"});
  EXPECT_FALSE(seg.RemoveChild(res.FirstChild()));  // not a child of seg
  EXPECT_FALSE(seg.RemoveChild(XmlNode()));

  // Names that are no XML names (GBK characters that stand in none, or
  // not at a part's start), and nodes that hold no such thing.
  for (const char* name : {"", "1a", "a b", "a:b:c", ":a", "a:", "xmlns:a", "a<", "a\x80", "a\xB0", "a\xA1\xA2",
                           "\xA1\xA4" "a", "qelo:\xA1\xA4" "a"})
    EXPECT_FALSE(seg.AddChild(name, kQelo)) << name;
  EXPECT_TRUE(seg.AddChild("qelo:\xD6\xD0\xA1\xA4", kQelo));
  // A prefix cannot be bound to an empty namespace, so an element that would need that is refused.
  EXPECT_FALSE(seg.AddChild("p:a", ""));
  EXPECT_FALSE(seg.SetAttribute("a b", "1"));
  EXPECT_FALSE(seg.SetAttribute("a\x80", "1"));
  EXPECT_FALSE(doc.DocumentNode().AddChild("second", ""));  // one root only
  // Calls on an empty handle do nothing and answer with an empty result, so lookups can be chained
  // and the last one tested.
  EXPECT_FALSE(XmlNode().AddChild("a", ""));
  EXPECT_FALSE(XmlNode().SetAttribute("a", "1"));
  EXPECT_FALSE(XmlNode().FindNode("a", ""));
  EXPECT_EQ(XmlNode().Attribute("a"), std::nullopt);
  EXPECT_EQ(XmlNode().NodeName(), "");

  // Control bytes are dropped where XML cannot hold them.
  XmlNode c = seg.AddChild("qelo:c", kQelo);
  // The length of four keeps the zero byte inside the string; both it and \x01 are dropped, which
  // leaves ab.
  c.SetText(std::string("a\x01\0b", 4));
  // Written as two literals, because c is a hex digit and would be read as part of the escape.
  c.SetAttribute("v", "\x1F" "c");
  EXPECT_EQ(c.Text(), "ab");
  EXPECT_EQ(c.Attribute("v"), "c");

}

// A document built from nothing.
std::string FreshDocument() {
  XmlDocument fresh;
  EXPECT_EQ(fresh.SaveToBytes(), "");
  // The first element added to the document node becomes the root; nothing is in scope yet, so it
  // declares rdf itself.
  XmlNode root = fresh.DocumentNode().AddChild("rdf:RDF", kRdf);
  EXPECT_TRUE(root);
  root.AddChild("qelo:seg_content", kQelo);
  EXPECT_TRUE(fresh.FindNode("RDF", kRdf).FindNode("seg_content", kQelo));
  return fresh.SaveToBytes();
}

// Sets find the attributes already there through the elements used
// before, removed ones, other threads and long lists alike.
TEST(XmlDocument, RepeatedSetsReplaceWhateverCameBetween) {
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadFromBytes("<a><b x=\"1\"/><c/></a>"));
  XmlNode a = doc.DocumentElement();
  XmlNode b = a.FirstChild(), c = b.NextSibling();
  // b and c are set in turn, so that a later set on b has to find the y already there after
  // another element was used in between.
  EXPECT_TRUE(b.SetAttribute("y", "1"));
  EXPECT_TRUE(c.SetAttribute("y", "2"));
  EXPECT_EQ(b.Attribute("x"), "1");
  EXPECT_TRUE(b.SetAttribute("y", "3"));
  EXPECT_TRUE(b.SetAttribute("x", "4"));

  // Another element in the memory of a removed one starts empty.
  EXPECT_TRUE(c.SetAttribute("z", "5"));
  EXPECT_TRUE(a.RemoveChild(c));
  XmlNode d = a.AddChild("d", "");
  EXPECT_FALSE(d.HasAttribute("z"));
  EXPECT_TRUE(d.SetAttribute("z", "6"));
  EXPECT_TRUE(d.SetAttribute("z", "7"));

  // A name appended by another thread is found by this one.
  std::thread([&] { EXPECT_TRUE(b.SetAttribute("w", "8")); }).join();
  EXPECT_TRUE(b.SetAttribute("w", "9"));

  // More names than are kept track of, and a long one.
  XmlNode e = a.AddChild("e", "");
  const std::string longName(80, 'n');
  // Round 0 appends 71 attributes and round 1 must replace all of them, so that each value ends as
  // 1 and no name occurs twice.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 70; ++i) EXPECT_TRUE(e.SetAttribute("a" + std::to_string(i), std::to_string(round)));
    EXPECT_TRUE(e.SetAttribute(longName, std::to_string(round)));
  }
  EXPECT_EQ(e.Attribute("a69"), "1");
  EXPECT_EQ(e.Attribute(longName), "1");
  EXPECT_EQ(e.Attribute(std::string("a1\0", 3)), std::nullopt);
  EXPECT_FALSE(e.HasAttribute(std::string_view()));

  std::string saved = doc.SaveToBytes();
  EXPECT_NE(saved.find("<b x=\"4\" y=\"3\" w=\"9\"/><d z=\"7\"/><e a0=\"1\""), std::string::npos) << saved;
  // Searching again from behind the first match finds a second one if there is any. a0= cannot
  // match inside a10=, where a 1 comes before the 0.
  EXPECT_EQ(saved.find("a0=", saved.find("a0=") + 1), std::string::npos);
  EXPECT_EQ(saved.find(longName, saved.find(longName) + 1), std::string::npos);
}

// Rows written straight give the bytes of the same rows built through the
// nodes, with the parent's other children where they stood.
TEST(XmlDocument, RowsWrittenStraightSaveAsRowsBuiltAsNodes) {
  struct Row {
    std::vector<std::pair<std::string, std::string>> attrs;
    std::string text;
  };
  // The rows cover each reference a save writes, bytes that are dropped, a text of blanks alone
  // and texts that come to nothing. The last text is the single byte \x02: once it is dropped, the
  // inner element must be an empty tag.
  const std::vector<Row> rows = {
      {{{"id", "a\"<&>\t\n\r'"}, {"v", "张" + kTrail5C}, {"empty", ""}}, "中" + kTrail7C + " & <b>\r\n"},
      {{{"c", std::string("x\x01y\0z", 5)}}, std::string(" \n\t ")},
      {{}, ""},
      {{{"only", "1"}}, std::string("\x02", 1)},
  };
  const std::string input = kDecl + RootOpen() +
                            "<qelo:seg_content><qelo:row old=\"1\"/><qelo:keep>k</qelo:keep><qelo:row/>"
                            "<!-- c --></qelo:seg_content><qelo:after/></rdf:RDF>";
  // With no rows and no children kept, the parent itself has to save as an empty tag.
  for (size_t n : {size_t{0}, rows.size()}) {
    for (bool keepOthers : {true, false}) {
      SCOPED_TRACE(std::to_string(n) + (keepOthers ? " keeping" : " alone"));
      // Used for both ways, so that the nodes removed from built are the ones the straight save
      // leaves out. With keepOthers false everything goes, the comment node included.
      auto keep = [&](XmlNode c) { return keepOthers && c.LocalName() != "row"; };
      XmlDocument built;
      ASSERT_TRUE(built.LoadFromBytes(input));
      XmlNode seg = SegContent(built);
      for (XmlNode c = seg.FirstChild(); c;) {
        XmlNode next = c.NextSibling();
        if (!keep(c)) seg.RemoveChild(c);
        c = next;
      }
      for (size_t i = 0; i < n; ++i) {
        XmlNode row = seg.AddChild("qelo:row", kQelo);
        for (const auto& [name, value] : rows[i].attrs) row.SetAttribute(name, value);
        XmlNode inner = row.AddChild("qelo:in", kQelo);
        inner.SetText(rows[i].text);
      }
      XmlDocument straight;
      ASSERT_TRUE(straight.LoadFromBytes(input));
      const std::string before = straight.SaveToBytes();
      // The start tag of seg_content is written from the tree; keep then decides about each child,
      // and what the callback writes follows the kept ones, just where AddChild appends the rows
      // in built.
      std::string bytes = straight.SaveToBytesReplacing(SegContent(straight), keep, [&](plat::XmlWriter& out) {
        for (size_t i = 0; i < n; ++i) {
          // Start writes the name as it stands, without checking it or declaring a namespace, so
          // qelo has to be bound already, here by the root.
          out.Start("qelo:row");
          // Attributes must follow their Start directly: the first Start or non-empty Text inside
          // the element closes its start tag.
          for (const auto& [name, value] : rows[i].attrs) out.Attribute(name, value);
          out.Start("qelo:in");
          out.Text(rows[i].text);
          out.End();
          out.End();
        }
      });
      EXPECT_EQ(bytes, built.SaveToBytes());
      EXPECT_EQ(straight.SaveToBytes(), before) << "the document itself does not change";
    }
  }
}

// A name checked once is taken or refused where its text would be, by a
// node and by the straight writer alike, and saves the same bytes.
TEST(XmlDocument, CheckedNamesActAsTheirTexts) {
  const std::string input = kDecl + RootOpen() + "<qelo:seg_content/></rdf:RDF>";
  for (const std::string text : {"qelo:row", "id", "a.b-c_1", "qelo:\xD6\xD0\xA1\xA4", "", "1a", "a b", "a:b:c",
                                 ":a", "a:", "xmlns:a", "a\x80", "\xA1\xA4" "a", "qelo:\xA1\xA4" "a"}) {
    SCOPED_TRACE(text);
    const plat::XmlName name(text);
    std::string first;
    // Bit 0 of way picks the checked name and bit 1 the straight writer: way 0 is a plain text
    // through a node, way 3 a checked name through the writer. Way 0 gives the result the others
    // must match.
    for (int way = 0; way < 4; ++way) {
      const bool checked = way & 1, straight = way & 2;
      std::string got;
      auto write = [&](plat::XmlOut seg) {
        plat::XmlOut e = checked ? seg.AddChild(name, kQelo) : seg.AddChild(text, kQelo);
        // A second element takes the attribute, so the name is tried there even where e was
        // refused. It is set at once, as the straight writer takes attributes just for the element
        // written last, while that is still empty.
        plat::XmlOut f = seg.AddChild("qelo:f", kQelo);
        const bool set = checked ? f.SetAttribute(name, "1") : f.SetAttribute(text, "1");
        got = std::string(e ? "element " : "no element ") + (set ? "attribute " : "no attribute ");
      };
      XmlDocument doc;
      ASSERT_TRUE(doc.LoadFromBytes(input));
      if (straight) {
        // write runs inside this call and assigns got; the saved bytes are appended to it after
        // the call returns.
        got += doc.SaveToBytesReplacing(SegContent(doc), [](XmlNode) { return true; },
                                        [&](plat::XmlWriter& out) { write(out.Parent()); });
      } else {
        write(SegContent(doc));
        got += doc.SaveToBytes();
      }
      if (way == 0) first = got;
      EXPECT_EQ(got, first) << (checked ? "checked " : "text ") << (straight ? "straight" : "node");
    }
  }
}

// A control byte is dropped wherever it stands in a text, a value or a
// namespace, before, on and after the 16-byte steps.
TEST(XmlDocument, ControlBytesDroppedAtEveryPlace) {
  // size counts the bad byte; the values lie on both sides of 16 and 32, so the text ends before,
  // at and after a full step.
  for (size_t size : {2, 15, 16, 17, 23, 31, 32, 33, 40}) {
    const std::string clean(size - 1, 'x');
    for (size_t at = 0; at < size; ++at) {
      SCOPED_TRACE(std::to_string(size) + " at " + std::to_string(at));
      std::string bad = clean;
      bad.insert(at, 1, '\x01');
      XmlDocument doc;
      ASSERT_TRUE(doc.LoadFromBytes(kDecl + "<a/>"));
      XmlNode a = doc.DocumentElement();
      ASSERT_TRUE(a.SetText(bad));
      EXPECT_EQ(a.Text(), clean);
      ASSERT_TRUE(a.SetAttribute("v", bad));
      EXPECT_EQ(a.Attribute("v"), clean);
      // keep drops the text of a, but its attribute v stays, because the start tag of the parent
      // is written from the tree.
      const std::string saved = doc.SaveToBytesReplacing(a, [](XmlNode) { return false; }, [&](plat::XmlWriter& out) {
        plat::XmlOut b = out.Parent().AddChild("p:b", "u" + bad);
        // The attribute comes before the text, since SetAttribute gives false once the element has
        // content.
        b.SetAttribute("v", bad);
        b.SetText(bad);
      });
      const std::string u = "u" + clean;
      EXPECT_EQ(saved, kDecl + "<a v=\"" + clean + "\"><p:b xmlns:p=\"" + u + "\" v=\"" + clean + "\">" + clean +
                           "</p:b></a>");
    }
  }
}

TEST(XmlDocument, DocumentBuiltFromNothing) {
  // Each prefix is declared on the element that used it first, as nothing above that element binds
  // it.
  EXPECT_EQ(FreshDocument(), kDecl + "<rdf:RDF xmlns:rdf=\"" + kRdf + "\"><qelo:seg_content xmlns:qelo=\"" +
                                 kQelo + "\"/></rdf:RDF>");
}

// Every saved form above, in UTF-8 with its declaration changed, must be
// well-formed for xmllint (which cannot read GBK-only characters as GB2312).
TEST(XmlDocument, SavedFormsAreWellFormedForXmllint) {
  // A missing tool fails the test instead of skipping it.
  ASSERT_EQ(std::system("xmllint --version >/dev/null 2>&1"), 0) << "xmllint (libxml2-utils) is missing";
  std::vector<std::string> saved;
  for (const DocCase& c : DocCases()) {
    XmlDocument doc;
    ASSERT_TRUE(doc.LoadFromBytes(c.input));
    saved.push_back(doc.SaveToBytes());
  }
  saved.push_back(EditedDocument());
  saved.push_back(FreshDocument());
  saved.push_back(kDecl + "<a>中</a>");  // the form of every declaration case
  zvtest::TempInstall tmp;
  for (size_t i = 0; i < saved.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(saved[i].compare(0, kDecl.size(), kDecl), 0);
    bool ok = false;
    // The body is converted and gets a declaration that names its new encoding; left at GB2312,
    // xmllint would decode the UTF-8 bytes wrongly.
    std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" +
                       plat::GbkToUtf8(saved[i].substr(kDecl.size()), &ok);
    ASSERT_TRUE(ok);
    std::string path = tmp.install() + "doc" + std::to_string(i) + ".xml";
    ASSERT_TRUE(plat::WriteFile(path, utf8));
    // system runs this through a shell, hence the quotes around the path. With --noout xmllint
    // prints no document, and an exit status of zero means well-formed.
    EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0) << saved[i];
  }
}

}  // namespace
