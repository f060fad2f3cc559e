// Documents of the forms the stores write and read, the seeds of the XML
// fuzz driver and of the tests that hold the load against a reference.
#pragma once

#include <string>
#include <vector>

namespace plat {

inline std::vector<std::string> XmlSeedDocuments() {
  const std::string decl = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n";
  const std::string root =
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:qelo=\"http://zarvowheel.test/qelo#\">";
  return {
      decl + root + "\n<qelo:seg_content>\n</qelo:seg_content>\n</rdf:RDF>",
      decl + root + "<qelo:seg_content><qelo:nickname>\x95\x5C\x81\x7C</qelo:nickname>"
                    "<qelo:list rdf:about=\"a&amp;b&quot;\"><rdf:li>1 &lt; 2</rdf:li><rdf:li/></qelo:list>"
                    "<dc:title xmlns:dc=\"urn:other\">x</dc:title></qelo:seg_content></rdf:RDF>",
      "<?xml version=\"1.0\"?><!-- c --><a b=\"1\" c='2'><![CDATA[<raw>]]><?pi x?>&#x41;&#66;t</a>",
      "<a xmlns=\"urn:d\"><b xmlns=\"\"><c/></b>  <d>  </d></a>",
  };
}

}  // namespace plat
