#pragma once
// The exception types the layer throws and the program catches.

// The framework's memory exception. Allocation failures surface as this or
// as std::bad_alloc; both are reported the same way.
class CException {
 public:
  virtual ~CException() = default;
};
class CMemoryException : public CException {};
class CResourceException : public CException {};
[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowResourceException();
