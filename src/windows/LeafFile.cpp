/*
 * Create publishes the newest node in LeafFileNode, and the destructor clears that pointer if it
 * still names the dying node.
 */
#include "windows/LeafFile.h"

CLeafFile* LeafFileNode = nullptr;

CLeafFile::CLeafFile() : CBasicB(nullptr, "LeafFile") { Level = 0; }

CLeafFile::~CLeafFile() {
  if (LeafFileNode == this) LeafFileNode = nullptr;
}

CLeafFile* CLeafFile::Create() {
  LeafFileNode = new CLeafFile();
  return LeafFileNode;
}
