/*
 * Builds widgets declaratively: SNew makes a TSlateDecl that creates the widget, then applies a
 * chained FArguments to it through operator<<=. Each widget's FArguments is opened by
 * SLATE_BEGIN_ARGS and filled by the argument, attribute, event and slot macros, whose setters
 * return the FArguments so that calls chain. The base arguments (tool tip, enabled, visibility,
 * tag) come from TSlateBaseNamedArgs and go to SWidgetConstruct before the widget's own Construct
 * runs with any required arguments given to SNew.
 */
#pragma once

#include "CoreMinimal.h"
#include "Input/Reply.h"
#include "Layout/Margin.h"
#include "Misc/Attribute.h"
#include "Types/SlateEnums.h"
#include "Widgets/SWidget.h"

#include <tuple>
#include <type_traits>

/** Arguments every widget takes. */
struct FSlateBaseNamedArgs
{
	TAttribute<FText> _ToolTipText;
	// These defaults hold when a declaration never calls IsEnabled or Visibility: the widget is
	// enabled and visible.
	TAttribute<bool> _IsEnabled = true;
	TAttribute<EVisibility> _Visibility = EVisibility::Visible;
	FName _Tag;
};

namespace UE::Slate::Private
{
	// The binding is chosen at compile time: CreateSP for a class that has AsShared, CreateRaw for
	// any other; the extra Vars are forwarded into the delegate as payload.
	template <typename DelegateType, typename UserClass, typename MethodType, typename... VarTypes>
	DelegateType BindMethod(UserClass* Object, MethodType Method, VarTypes&&... Vars)
	{
		// Widgets are shared: their handlers must not run once the widget is gone.
		if constexpr (requires(UserClass* O) { O->AsShared(); })
		{
			return DelegateType::CreateSP(Object, Method, Forward<VarTypes>(Vars)...);
		}
		else
		{
			return DelegateType::CreateRaw(Object, Method, Forward<VarTypes>(Vars)...);
		}
	}
}

// Gives three ways to set one attribute: a fixed value or ready TAttribute, a const getter on an
// object that is called on each Get, or a lambda through Name_Lambda. Each setter casts to
// WidgetArgsType, so a chain keeps the derived FArguments type.
#define SLATE_PRIVATE_ATTRIBUTE_SETTERS(AttrType, AttrName) \
	WidgetArgsType& AttrName(const TAttribute<AttrType>& InAttribute) \
	{ \
		_##AttrName = InAttribute; \
		return static_cast<WidgetArgsType&>(*this); \
	} \
	template <typename UserClass> \
	WidgetArgsType& AttrName(UserClass* InUserObject, AttrType (UserClass::*InMethod)() const) \
	{ \
		_##AttrName = TAttribute<AttrType>(InUserObject, InMethod); \
		return static_cast<WidgetArgsType&>(*this); \
	} \
	template <typename FunctorType> \
	WidgetArgsType& AttrName##_Lambda(FunctorType&& InFunctor) \
	{ \
		_##AttrName = TAttribute<AttrType>::CreateLambda(Forward<FunctorType>(InFunctor)); \
		return static_cast<WidgetArgsType&>(*this); \
	}

// WidgetArgsType is taken from WidgetType::FArguments, so the base setters below return the
// widget's own argument struct, not this base.
template <typename WidgetType>
struct TSlateBaseNamedArgs : public FSlateBaseNamedArgs
{
	using WidgetArgsType = typename WidgetType::FArguments;

	SLATE_PRIVATE_ATTRIBUTE_SETTERS(FText, ToolTipText)
	SLATE_PRIVATE_ATTRIBUTE_SETTERS(bool, IsEnabled)
	SLATE_PRIVATE_ATTRIBUTE_SETTERS(EVisibility, Visibility)

	WidgetArgsType& Tag(FName InTag)
	{
		_Tag = InTag;
		return static_cast<WidgetArgsType&>(*this);
	}
};

/** Opens a widget's argument list; follow it with a constructor body: SLATE_BEGIN_ARGS(SFoo) {} */
#define SLATE_BEGIN_ARGS(WidgetType) \
public: \
	struct FArguments : public TSlateBaseNamedArgs<WidgetType> \
	{ \
		using WidgetArgsType = FArguments; \
		static const TCHAR* GetWidgetTypeName() { return TEXT(#WidgetType); } \
		FArguments()

// Closes the struct opened by SLATE_BEGIN_ARGS; the constructor body and every argument macro must
// come before it.
#define SLATE_END_ARGS() \
	};

/** A plain value argument. */
#define SLATE_ARGUMENT(ArgType, ArgName) \
	ArgType _##ArgName; \
	WidgetArgsType& ArgName(ArgType InArg) \
	{ \
		_##ArgName = InArg; \
		return *this; \
	}

/** A value argument that may also be bound to a getter. */
#define SLATE_ATTRIBUTE(AttrType, AttrName) \
	TAttribute<AttrType> _##AttrName; \
	SLATE_PRIVATE_ATTRIBUTE_SETTERS(AttrType, AttrName)

/** An event: a delegate, or an object and method, or a lambda. */
#define SLATE_EVENT(DelegateName, EventName) \
	DelegateName _##EventName; \
	WidgetArgsType& EventName(const DelegateName& InDelegate) \
	{ \
		_##EventName = InDelegate; \
		return *this; \
	} \
	template <typename UserClass, typename MethodType, typename... VarTypes> \
		requires std::is_member_function_pointer_v<MethodType> \
	WidgetArgsType& EventName(UserClass* InUserObject, MethodType InMethod, VarTypes&&... Vars) \
	{ \
		_##EventName = UE::Slate::Private::BindMethod<DelegateName>(InUserObject, InMethod, Forward<VarTypes>(Vars)...); \
		return *this; \
	} \
	template <typename FunctorType, typename... VarTypes> \
	WidgetArgsType& EventName##_Lambda(FunctorType&& InFunctor, VarTypes&&... Vars) \
	{ \
		_##EventName = DelegateName::CreateLambda(Forward<FunctorType>(InFunctor), Forward<VarTypes>(Vars)...); \
		return *this; \
	}

/** Holds a slot's content; the null widget until one is given. */
struct TAlwaysValidWidget
{
	// Starts as the shared null widget, so a slot's Widget reference is never empty; a declaration
	// that skips [ ] leaves the null widget there.
	TSharedRef<SWidget> Widget = SNullWidget::NullWidget;
};

/** The content given with [ ]. */
#define SLATE_DEFAULT_SLOT(DeclarationType, SlotName) \
	TAlwaysValidWidget _##SlotName; \
	DeclarationType& operator[](const TSharedRef<SWidget>& InChild) \
	{ \
		_##SlotName.Widget = InChild; \
		return *this; \
	} \
	DeclarationType& SlotName(const TSharedRef<SWidget>& InChild) \
	{ \
		_##SlotName.Widget = InChild; \
		return *this; \
	}

/** A further content given by name: .Label(SNew(...)). */
#define SLATE_NAMED_SLOT(DeclarationType, SlotName) \
	TAlwaysValidWidget _##SlotName; \
	DeclarationType& SlotName(const TSharedRef<SWidget>& InChild) \
	{ \
		_##SlotName.Widget = InChild; \
		return *this; \
	}

/** Slots added with + SPanel::Slot(). */
#define SLATE_SLOT_ARGUMENT(SlotType, SlotName) \
	TArray<SlotType> _##SlotName; \
	WidgetArgsType& operator+(const SlotType& InSlot) \
	{ \
		_##SlotName.Add(InSlot); \
		return *this; \
	}

/** A widget under construction: SNew(...) <<= FArguments builds and constructs it. */
template <typename WidgetType, typename... RequiredArgTypes>
class TSlateDecl
{
public:
	// The widget is created with MakeShared before any argument is applied; the required arguments
	// are moved into the tuple and held until operator<<= runs.
	TSlateDecl(const TCHAR* InWidgetType, RequiredArgTypes... InRequiredArgs)
		: Widget(MakeShared<WidgetType>())
		, WidgetTypeName(InWidgetType)
		, RequiredArgs(MoveTemp(InRequiredArgs)...)
	{
	}

	// Callable only on an rvalue declaration. The lambda keeps a reference to OutVariable, which
	// must still exist when operator<<= runs, as it does inside SAssignNew's single expression.
	template <typename ExposeAsType>
	TSlateDecl&& Expose(TSharedPtr<ExposeAsType>& OutVariable) &&
	{
		ExposeTo = [&OutVariable](const TSharedRef<WidgetType>& Made) { OutVariable = Made; };
		return MoveTemp(*this);
	}

	template <typename ExposeAsType>
	TSlateDecl&& Expose(TSharedRef<ExposeAsType>& OutVariable) &&
	{
		ExposeTo = [&OutVariable](const TSharedRef<WidgetType>& Made) { OutVariable = Made; };
		return MoveTemp(*this);
	}

	// The order matters: the base arguments go first through SWidgetConstruct, then Construct gets
	// the FArguments and each required argument as an lvalue from the tuple, and only then is the
	// exposed variable set to the finished widget.
	TSharedRef<WidgetType> operator<<=(const typename WidgetType::FArguments& InArgs) &&
	{
		Widget->SWidgetConstruct(WidgetTypeName, InArgs);
		std::apply([this, &InArgs](auto&... Required) { Widget->Construct(InArgs, Required...); }, RequiredArgs);
		if (ExposeTo)
		{
			ExposeTo(Widget);
		}
		return Widget;
	}

private:
	TSharedRef<WidgetType> Widget;
	const TCHAR* WidgetTypeName;
	std::tuple<RequiredArgTypes...> RequiredArgs;
	TFunction<void(const TSharedRef<WidgetType>&)> ExposeTo;
};

// std::decay_t stores each required argument by value, so a temporary passed to SNew is copied or
// moved into the declaration and not referenced.
template <typename WidgetType, typename... RequiredArgTypes>
TSlateDecl<WidgetType, std::decay_t<RequiredArgTypes>...> MakeTDecl(const TCHAR* InWidgetType, RequiredArgTypes&&... InRequiredArgs)
{
	return TSlateDecl<WidgetType, std::decay_t<RequiredArgTypes>...>(InWidgetType, Forward<RequiredArgTypes>(InRequiredArgs)...);
}

// SNew(SFoo, A).Text(T) expands to MakeTDecl<SFoo>(TEXT("SFoo"), A) <<=
// SFoo::FArguments().Text(T). Because <<= binds loosest, the setters run on the FArguments
// temporary first. __VA_OPT__ drops the comma when there are no required arguments.
#define SNew(WidgetType, ...) MakeTDecl<WidgetType>(TEXT(#WidgetType) __VA_OPT__(,) __VA_ARGS__) <<= WidgetType::FArguments()
// Same as SNew, with Expose storing the finished widget into ExposeAs after Construct.
#define SAssignNew(ExposeAs, WidgetType, ...) MakeTDecl<WidgetType>(TEXT(#WidgetType) __VA_OPT__(,) __VA_ARGS__).Expose(ExposeAs) <<= WidgetType::FArguments()
