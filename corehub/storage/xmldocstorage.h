// The base of the document stores. The storage holders keep their stores
// through it and destroy them through its virtual destructor; the stores'
// own operations come with the storage frame.
#pragma once

class IZvXMLDocStorage {
 public:
  virtual ~IZvXMLDocStorage() = 0;

 protected:
  IZvXMLDocStorage() = default;
};

inline IZvXMLDocStorage::~IZvXMLDocStorage() = default;
