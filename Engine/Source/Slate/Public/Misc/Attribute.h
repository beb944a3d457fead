#pragma once

#include "CoreTypes.h"
#include "Delegates/Delegate.h"
#include "Templates/Function.h"

#include <type_traits>

/** A widget property: either a value or a getter asked every time the value is read. */
template <typename ObjectType>
class TAttribute
{
public:
	using FGetter = TDelegate<ObjectType()>;

	TAttribute()
		: Value()
	{
	}

	template <typename OtherType>
		requires std::is_constructible_v<ObjectType, const OtherType&>
	TAttribute(const OtherType& InInitialValue)
		: Value(static_cast<ObjectType>(InInitialValue))
		, bIsSet(true)
	{
	}

	/** Binds a method of a widget (or any object that can be shared) as the getter. */
	template <typename SourceType>
	TAttribute(SourceType* InUserObject, ObjectType (SourceType::*InMethod)() const)
		: bIsSet(true)
	{
		if constexpr (requires(SourceType* O) { O->AsShared(); })
		{
			Getter = FGetter::CreateSP(InUserObject, InMethod);
		}
		else
		{
			Getter = FGetter::CreateRaw(InUserObject, InMethod);
		}
	}

	static TAttribute Create(const FGetter& InGetter)
	{
		TAttribute Result;
		Result.Bind(InGetter);
		return Result;
	}

	template <typename FunctorType>
	static TAttribute CreateLambda(FunctorType&& Functor)
	{
		return Create(FGetter::CreateLambda(Forward<FunctorType>(Functor)));
	}

	void Set(const ObjectType& InNewValue)
	{
		Getter.Unbind();
		Value = InNewValue;
		bIsSet = true;
	}

	void Bind(const FGetter& InGetter)
	{
		Getter = InGetter;
		bIsSet = true;
	}

	bool IsSet() const { return bIsSet; }
	bool IsBound() const { return Getter.IsBound(); }

	/** The getter's answer when bound, else the stored value. */
	const ObjectType& Get() const
	{
		if (Getter.IsBound())
		{
			Value = Getter.Execute();
		}
		return Value;
	}

	const ObjectType& Get(const ObjectType& DefaultValue) const
	{
		return bIsSet ? Get() : DefaultValue;
	}

private:
	mutable ObjectType Value;
	FGetter Getter;
	bool bIsSet = false;
};

template <typename T>
TAttribute<T> MakeAttributeLambda(TFunction<T()> Functor)
{
	return TAttribute<T>::CreateLambda(MoveTemp(Functor));
}
