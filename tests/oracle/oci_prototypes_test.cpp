// Every OCI entry point the layer declares must have exactly the prototype the
// embedded engine's public header gives the same function: same return type, same
// number of parameters, and each parameter of the same type (ub2 is not ub4, const
// matters, pointer levels matter). Both were written from the same OCI reference,
// so a difference is a fault in one of them.
//
// The check calls each function of the engine's header, in an unevaluated
// context, with arguments that convert only to the exact type the layer expects.
#include <gtest/gtest.h>

#include <concepts>
#include <cstddef>
#include <utility>

#if __has_include("ociemu/oci.h")
#include "ociemu/oci.h"
#define MIROTAB_OCI_EXTERNAL_DECLS
#define MIROTAB_HAVE_ENGINE_HEADER 1
#endif
#include "oracle/OraCall.h"

#ifdef MIROTAB_HAVE_ENGINE_HEADER

namespace probe {

// Converts to T and to nothing else.
template <class T>
struct Exact {
  template <class U>
  requires std::same_as<U, T>
  operator U() const;
};

// Converts to anything; one per argument position.
template <std::size_t I>
struct AnyAt {
  template <class U>
  operator U() const;
};

}  // namespace probe

#define MIROTAB_PROBE(name)                                                    \
  template <class F>                                                           \
  struct Probe_##name;                                                         \
  template <class R, class... A>                                               \
  struct Probe_##name<R (*)(A...)> {                                           \
    static constexpr bool exact = requires {                                   \
      { name(probe::Exact<A>{}...) } -> std::same_as<R>;                       \
    };                                                                         \
    template <std::size_t... I>                                                \
    static constexpr bool CallableWith(std::index_sequence<I...>) {            \
      return requires {                                                        \
        name(probe::AnyAt<I>{}...);                                            \
      };                                                                       \
    }                                                                          \
    template <std::size_t... N>                                                \
    static constexpr bool AnyArity(std::index_sequence<N...>) {                \
      return (CallableWith(std::make_index_sequence<N>{}) || ...);             \
    }                                                                          \
    static constexpr bool declared = AnyArity(std::make_index_sequence<26>{}); \
  };

MIROTAB_OCI_ALL_FUNCTIONS(MIROTAB_PROBE)

// The probe itself must tell a width difference from agreement.
extern "C" int mirotab_probe_sample(unsigned short width, const unsigned char* text);
MIROTAB_PROBE(mirotab_probe_sample)

namespace {

struct Row {
  const char* name;
  bool declared;
  bool exact;
};

#define MIROTAB_ROW(name) \
  Row{#name, Probe_##name<oci::T##name>::declared, Probe_##name<oci::T##name>::exact},
const Row kRows[] = {MIROTAB_OCI_ALL_FUNCTIONS(MIROTAB_ROW)};

TEST(OciPrototypes, ProbeSeesWidthAndConstDifferences) {
  using Same = int (*)(unsigned short, const unsigned char*);
  using Wider = int (*)(unsigned int, const unsigned char*);
  using NoConst = int (*)(unsigned short, unsigned char*);
  EXPECT_TRUE(Probe_mirotab_probe_sample<Same>::declared);
  EXPECT_TRUE(Probe_mirotab_probe_sample<Same>::exact);
  EXPECT_FALSE(Probe_mirotab_probe_sample<Wider>::exact);
  EXPECT_FALSE(Probe_mirotab_probe_sample<NoConst>::exact);
}

TEST(OciPrototypes, AgreeWithEngineHeader) {
  int compared = 0;
  for (const Row& row : kRows) {
    if (!row.declared) continue;
    ++compared;
    EXPECT_TRUE(row.exact) << row.name << " differs from the engine's declaration";
  }
  // The engine serves the logon, statement, describe, object and collection
  // groups, so most of the table is compared.
  EXPECT_GE(compared, 60);
  RecordProperty("compared", compared);
}

TEST(OciPrototypes, StructLayoutsAgree) {
  EXPECT_EQ(sizeof(OCIDate), 8u);
  EXPECT_EQ(offsetof(OCIDate, OCIDateMM), 2u);
  EXPECT_EQ(offsetof(OCIDate, OCIDateTime), 4u);
  EXPECT_EQ(sizeof(OCINumber), 22u);
  EXPECT_EQ(sizeof(OCITypeGetOpt), 4u);
}

}  // namespace

#endif  // MIROTAB_HAVE_ENGINE_HEADER
