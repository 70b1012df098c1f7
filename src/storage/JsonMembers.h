/*
 * Turns a list of field or enumerator names into a compile-time table that pairs the text of each
 * name with the thing it names. The public macros at the end count their arguments, pick the
 * helper macro for that count and so wrap each name in an entry. A generated function returns the
 * entries, as a tuple for a record and as an array for an enumeration. The two concepts test
 * whether a type has such a function, so generic code can choose its handling at compile time. The
 * table adds no data to the records themselves, and nothing has to be registered at run time.
 */
#pragma once
// Member tables for records. C++ has no reflection, so a record names its
// serialised fields once, in declaration order, right after declaring them:
//
//   struct AppConfigProto {
//       int fps = 60;
//       std::string language;
//       JSONF_MEMBERS(AppConfigProto, fps, language)
//   };
//
// and an enumeration that is written by member name declares its names once:
//
//   enum class LayoutPresetEnum { ONE_ONLY = 0, SCANNING_LINE = 6 };
//   JSONF_ENUM(LayoutPresetEnum, ONE_ONLY, SCANNING_LINE)
//
// A record that extends another record lists the base's members first:
//
//   struct MidiDetailProto : MidiProto {
//       int rank = 0;
//       JSONF_MEMBERS_WITH_BASE(MidiDetailProto, MidiProto, rank)
//   };
//
// Static members cannot be named here (a pointer to a static is no member
// pointer), so they never take part in a table.

#include <array>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace Jsonf {

// One row of a record's table. The field's type is part of the row's type, so rows of one record
// usually differ in type and have to sit in a tuple rather than an array; code that walks them is
// instantiated once per row type.
template <class Owner, class T>
struct Member {
    // A view of the string literal made by the macro, which lives as long as the program, so
    // nothing here owns or frees text.
    std::string_view name;
    // Says which field, not whose: it gives a value only when combined with an object, as in
    // record.*field. The language forms no such pointer to a bit-field or a reference, so those
    // cannot be listed either.
    T Owner::*field;
    using OwnerType = Owner;
    using ValueType = T;
};

// Exists so that Owner and T are deduced from the pointer and the macro need not spell out the
// field's type. For an inherited field the language gives &Derived::f the type of a pointer into
// the base, so Owner is then the base and not the record whose macro named it.
template <class Owner, class T>
constexpr Member<Owner, T> MakeMember(std::string_view name, T Owner::*field) {
    // Filled by position, so this must follow the order in which Member declares its fields.
    return {name, field};
}

// A record type: one that declared JSONF_MEMBERS.
template <class T>
concept Record = requires {
    T::JsonfMembers();
};

// One row of an enumeration's table. Unlike Member it depends only on the enumeration, so all rows
// of one table share a type and fit in an array.
template <class E>
struct EnumName {
    // Comes before the name because JSONF_DETAIL_ENUM_NAME fills the row by position.
    E value;
    std::string_view name;
};

// An enumeration written by member name: one that declared JSONF_ENUM (found
// by argument-dependent lookup, so the macro stands in the enum's namespace).
template <class E>
concept NamedEnum = std::is_enum_v<E> && requires {
    JsonfEnumNames(static_cast<E*>(nullptr));
};

}  // namespace Jsonf

// Makes the preprocessor scan its argument once more. Some preprocessors, such as the traditional
// one of MSVC, pass __VA_ARGS__ on as a single argument; the extra scan splits it at its commas
// again.
#define JSONF_DETAIL_EXPAND(x) x
// Yields its 101st argument and drops the rest. The hundred placeholders only take up positions,
// so their number fixes which argument N receives.
#define JSONF_DETAIL_NTH(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16, _17, _18, _19, _20, \
                         _21, _22, _23, _24, _25, _26, _27, _28, _29, _30, _31, _32, _33, _34, _35, _36, _37, _38,  \
                         _39, _40, _41, _42, _43, _44, _45, _46, _47, _48, _49, _50, _51, _52, _53, _54, _55, _56,  \
                         _57, _58, _59, _60, _61, _62, _63, _64, _65, _66, _67, _68, _69, _70, _71, _72, _73, _74,  \
                         _75, _76, _77, _78, _79, _80, _81, _82, _83, _84, _85, _86, _87, _88, _89, _90, _91, _92,  \
                         _93, _94, _95, _96, _97, _98, _99, _100, N, ...)                                           \
    N
// Counts its arguments by letting them push a descending list of numbers to the right, until the
// right number stands in position 101. With three names, 100 lands in position 4, 99 in position
// 5, and so on down to 3 in position 101. An empty list still counts as one empty argument and
// gives 1, so the table macros then fail to compile on the missing name. With more than 100 names,
// position 101 holds a name instead of a number, and the build fails as well.
#define JSONF_DETAIL_COUNT(...)                                                                                       \
    JSONF_DETAIL_EXPAND(JSONF_DETAIL_NTH(                                                                             \
        __VA_ARGS__, 100, 99, 98, 97, 96, 95, 94, 93, 92, 91, 90, 89, 88, 87, 86, 85, 84, 83, 82, 81, 80, 79, 78, 77, \
        76, 75, 74, 73, 72, 71, 70, 69, 68, 67, 66, 65, 64, 63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50,   \
        49, 48, 47, 46, 45, 44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23,   \
        22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1))
// Operands of ## are pasted as written, without being expanded first, so this one must not be
// called with a macro that still has to be evaluated.
#define JSONF_DETAIL_CAT2(a, b) a##b
// The extra level expands the arguments before they are pasted. Without it the text
// JSONF_DETAIL_COUNT itself would be glued to the prefix, not the number it gives.
#define JSONF_DETAIL_CAT(a, b) JSONF_DETAIL_CAT2(a, b)
// Ends the chain and writes no comma after its entry, so the finished list has commas only between
// entries. M is the name of a function-like macro; it travels down the chain untouched and expands
// only here, where parentheses follow it.
#define JSONF_DETAIL_EACH_1(M, T, x) M(T, x)
// Handles the first name and leaves the others to the macro one number lower. A macro cannot
// expand itself again while it is being expanded, so each length needs a macro of its own.
// JSONF_DETAIL_EACH_3(M, T, a, b, c) becomes M(T, a), then JSONF_DETAIL_EACH_2 with b and c, and
// ends as M(T, a), M(T, b), M(T, c), which keeps the order of the names.
#define JSONF_DETAIL_EACH_2(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_1(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_3(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_2(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_4(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_3(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_5(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_4(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_6(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_5(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_7(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_6(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_8(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_7(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_9(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_8(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_10(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_9(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_11(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_10(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_12(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_11(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_13(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_12(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_14(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_13(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_15(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_14(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_16(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_15(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_17(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_16(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_18(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_17(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_19(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_18(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_20(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_19(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_21(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_20(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_22(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_21(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_23(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_22(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_24(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_23(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_25(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_24(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_26(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_25(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_27(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_26(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_28(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_27(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_29(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_28(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_30(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_29(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_31(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_30(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_32(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_31(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_33(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_32(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_34(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_33(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_35(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_34(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_36(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_35(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_37(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_36(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_38(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_37(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_39(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_38(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_40(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_39(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_41(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_40(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_42(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_41(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_43(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_42(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_44(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_43(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_45(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_44(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_46(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_45(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_47(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_46(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_48(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_47(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_49(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_48(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_50(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_49(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_51(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_50(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_52(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_51(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_53(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_52(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_54(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_53(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_55(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_54(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_56(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_55(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_57(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_56(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_58(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_57(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_59(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_58(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_60(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_59(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_61(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_60(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_62(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_61(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_63(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_62(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_64(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_63(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_65(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_64(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_66(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_65(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_67(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_66(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_68(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_67(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_69(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_68(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_70(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_69(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_71(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_70(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_72(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_71(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_73(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_72(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_74(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_73(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_75(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_74(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_76(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_75(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_77(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_76(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_78(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_77(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_79(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_78(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_80(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_79(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_81(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_80(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_82(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_81(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_83(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_82(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_84(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_83(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_85(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_84(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_86(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_85(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_87(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_86(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_88(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_87(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_89(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_88(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_90(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_89(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_91(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_90(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_92(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_91(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_93(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_92(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_94(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_93(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_95(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_94(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_96(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_95(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_97(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_96(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_98(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_97(M, T, __VA_ARGS__))
#define JSONF_DETAIL_EACH_99(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_98(M, T, __VA_ARGS__))
// The longest list allowed. Raising the limit takes three changes that must agree: more
// placeholders in JSONF_DETAIL_NTH, higher numbers at the front of the list in JSONF_DETAIL_COUNT,
// and the further macros of this chain.
#define JSONF_DETAIL_EACH_100(M, T, x, ...) M(T, x), JSONF_DETAIL_EXPAND(JSONF_DETAIL_EACH_99(M, T, __VA_ARGS__))
// Picks the chain macro by the number of names and calls it: for two names, the prefix and 2 paste
// to JSONF_DETAIL_EACH_2, which then takes M, T and the names.
#define JSONF_DETAIL_EACH(M, T, ...) \
    JSONF_DETAIL_EXPAND(JSONF_DETAIL_CAT(JSONF_DETAIL_EACH_, JSONF_DETAIL_COUNT(__VA_ARGS__))(M, T, __VA_ARGS__))
// Text and pointer come from the same token, so they cannot drift apart: renaming a field without
// its table entry stops the build, and renaming both changes the serialised name. The leading ::
// lets the macro work inside any namespace.
#define JSONF_DETAIL_MEMBER(T, f) ::Jsonf::MakeMember(#f, &T::f)
// Qualifying with E:: works for scoped and unscoped enumerations alike. The names have passed
// through several macros before # sees them, so an enumerator that is also defined as a macro at
// that point is recorded by its expansion.
#define JSONF_DETAIL_ENUM_NAME(E, v) \
    ::Jsonf::EnumName<E> { E::v, #v }

// Goes inside the record's body. Member function bodies are compiled as if the class were
// complete, so the pointers can be formed there, but the deduced return type means the table can
// be used only after the closing brace. A derived record without a macro of its own inherits this
// function and shows just the base's fields; one that uses this macro hides the base's function,
// and the base's fields drop out of its table.
#define JSONF_MEMBERS(Type, ...)                                                           \
    static constexpr auto JsonfMembers() {                                                 \
        return std::make_tuple(JSONF_DETAIL_EACH(JSONF_DETAIL_MEMBER, Type, __VA_ARGS__)); \
    }

// Base must itself offer JsonfMembers, declared or inherited, so tables chain through several
// levels. A base with two entries and one new field give three: the base's at positions 0 and 1,
// the new one at 2. The base's entries keep pointers into Base, which also work on a Type object.
// Equal names are not merged, so a field listed by both appears twice.
#define JSONF_MEMBERS_WITH_BASE(Type, Base, ...)                                                           \
    static constexpr auto JsonfMembers() {                                                                 \
        return std::tuple_cat(Base::JsonfMembers(),                                                        \
                              std::make_tuple(JSONF_DETAIL_EACH(JSONF_DETAIL_MEMBER, Type, __VA_ARGS__))); \
    }

// The pointer parameter is never read; it only lets overload lookup find the function from the
// enumeration's type. Being constexpr makes the function inline, so the macro can stand in a
// header that many sources include. Array size and row type are deduced: two names give a
// std::array of two EnumName rows. An enumerator left out simply has no row, and two names for one
// value get a row each. Place it before the first use of NamedEnum on the type, as the compiler
// may keep that first answer.
#define JSONF_ENUM(Enum, ...)                                                            \
    [[maybe_unused]] constexpr auto JsonfEnumNames(Enum*) {                              \
        return std::array{JSONF_DETAIL_EACH(JSONF_DETAIL_ENUM_NAME, Enum, __VA_ARGS__)}; \
    }
