// A file's extents, in file order: the one extent of an unfragmented file in place, more on the
// heap. Most files of a volume have exactly one extent, and a vector would give each of them an
// allocation of its own (a 16-byte extent costs 32 bytes of heap) beside its 24-byte header.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace vornel {

// One run of a file's clusters, in file order. Extent i begins at the file-relative cluster (VCN)
// equal to the sum of the lengths of extents 0 to i - 1.
struct Extent {
  std::uint64_t Lcn = 0;     // first cluster on the volume
  std::uint64_t Length = 0;  // clusters
};

class ExtentList {
 public:
  ExtentList() = default;
  ExtentList(const ExtentList& other) { Assign(other.span()); }
  ExtentList(ExtentList&& other) noexcept { Take(other); }
  ExtentList& operator=(const ExtentList& other) {
    if (this != &other) Assign(other.span());
    return *this;
  }
  ExtentList& operator=(ExtentList&& other) noexcept {
    if (this != &other) {
      Release();
      Take(other);
    }
    return *this;
  }
  ExtentList& operator=(const std::vector<Extent>& extents) {
    Assign(extents);
    return *this;
  }
  ~ExtentList() { Release(); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const Extent* data() const { return onHeap_ ? heap_.items : &one_; }
  Extent* data() { return onHeap_ ? heap_.items : &one_; }
  const Extent* begin() const { return data(); }
  const Extent* end() const { return data() + size_; }
  const Extent& operator[](std::size_t i) const { return data()[i]; }
  Extent& operator[](std::size_t i) { return data()[i]; }
  const Extent& front() const { return data()[0]; }
  const Extent& back() const { return data()[size_ - 1]; }
  std::span<const Extent> span() const { return {data(), size_}; }

  void clear() { size_ = 0; }
  void reserve(std::size_t count) {
    if (count > Capacity()) Grow(count);
  }
  void push_back(const Extent& extent) {
    if (size_ == Capacity()) Grow(std::max<std::size_t>(2, std::size_t{size_} * 2));
    data()[size_++] = extent;
  }

  friend bool operator==(const ExtentList& a, const ExtentList& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const Extent& x, const Extent& y) { return x.Lcn == y.Lcn && x.Length == y.Length; });
  }

 private:
  std::size_t Capacity() const { return onHeap_ ? heap_.capacity : 1; }
  void Assign(std::span<const Extent> extents) {
    clear();
    reserve(extents.size());
    std::copy(extents.begin(), extents.end(), data());
    size_ = static_cast<std::uint32_t>(extents.size());
  }
  void Grow(std::size_t capacity) {
    auto items = std::make_unique<Extent[]>(capacity);
    std::copy(begin(), end(), items.get());
    Release();
    heap_.items = items.release();
    heap_.capacity = static_cast<std::uint32_t>(capacity);
    onHeap_ = true;
  }
  void Release() {
    if (onHeap_) delete[] heap_.items;
    onHeap_ = false;
  }
  // Leaves `other` empty.
  void Take(ExtentList& other) {
    size_ = other.size_;
    onHeap_ = other.onHeap_;
    if (onHeap_)
      heap_ = other.heap_;
    else
      one_ = other.one_;
    other.onHeap_ = false;
    other.size_ = 0;
  }

  struct Heap {
    Extent* items;
    std::uint32_t capacity;
  };
  union {
    Extent one_{};
    Heap heap_;
  };
  std::uint32_t size_ = 0;
  bool onHeap_ = false;
};

}  // namespace vornel
