#pragma once
// MOXA.Kernel: the root of every persisted object and of every template such objects are made
// from. Objects are held by std::shared_ptr; one object is one script value.
//
// Its JSON form is {"Type": tag, "Identifier": id, ...}; Create builds the class a form's tag
// names (the tags and their classes live in kernel_json.cpp; classes defined elsewhere add
// theirs with RegisterType at start-up).
#include "core/json.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace moxa {

class Kernel : public std::enable_shared_from_this<Kernel> {
 public:
  static constexpr const char* kTag = "Kernel";

  Kernel() = default;
  virtual ~Kernel() = default;
  Kernel(const Kernel&) = delete;
  Kernel& operator=(const Kernel&) = delete;

  // The object's key in an account, in the sandbox and on the server; none until assigned.
  const std::optional<std::string>& Identifier() const { return identifier_; }
  // Renames the object. A holder (an account) may refuse the new identifier: then this throws
  // std::invalid_argument and nothing changes; otherwise every holder hears of it.
  void SetIdentifier(std::optional<std::string> id);

  // What keeps objects by identifier and must follow their renames.
  class Holder {
   public:
    // Throws std::invalid_argument to refuse `to` for the object.
    virtual void CheckRename(const Kernel& object, const std::optional<std::string>& to) = 0;
    // The object now has its new identifier; `from` is the one it had.
    virtual void Renamed(Kernel& object, const std::string& from) = 0;

   protected:
    ~Holder() = default;
  };
  // A holder stays registered until removed; it removes itself before it goes.
  void AddHolder(Holder* holder);
  void RemoveHolder(Holder* holder);

  // Periodic hook; the base does nothing.
  virtual void Update(float dt);
  // Fills the object from its JSON form; true when the class has a form.
  virtual bool Deserialize(const JSONNode& node);
  // Writes the JSON form into the given object (a new one when node is not an object) and
  // returns it; null for a class without a form.
  virtual JSONNode Serialize(JSONNode node = nullptr) const;

  // A new instance of this object: made by OnInstantiate, its identifier this one's followed
  // by " [<new GUID>]". Registered nowhere. Throws std::logic_error for a class that makes no
  // instances (OnInstantiate gives null).
  std::shared_ptr<Kernel> Instantiate();

  template <class T>
  bool Is() const {
    return dynamic_cast<const T*>(this) != nullptr;
  }

  // A new object of the class the form's "Type" names, filled from the form; null when the
  // node is not an object, has no text "Type" or names no known class.
  static std::shared_ptr<Kernel> Create(const JSONNode& node);

  using Factory = std::function<std::shared_ptr<Kernel>()>;
  // Makes Create build `factory()` for forms tagged `tag` (a repeated tag replaces the earlier
  // factory). Main thread, at start-up.
  static void RegisterType(std::string tag, Factory factory);
  // True when Create knows the tag.
  static bool HasType(std::string_view tag);

  // Where forms look up the parent they name: the sandbox installs its lookup; with none
  // installed nothing is found.
  using Lookup = std::function<std::shared_ptr<Kernel>(const std::string& identifier)>;
  static void SetLookup(Lookup lookup);
  static std::shared_ptr<Kernel> LookUp(const std::string& identifier);

  // A random version-4 GUID, 36 lowercase characters 8-4-4-4-12.
  static std::string NewGuid();

 protected:
  // The class's tag written as the form's "Type".
  virtual std::string_view TypeTag() const { return kTag; }
  // Makes (or completes, when given) a new instance of this object; the base returns the
  // given instance, or a new plain Kernel.
  virtual std::shared_ptr<Kernel> OnInstantiate(std::shared_ptr<Kernel> instance);

 private:
  std::optional<std::string> identifier_;
  std::vector<Holder*> holders_;
};

using KernelPtr = std::shared_ptr<Kernel>;

}  // namespace moxa
