#pragma once

#include "CoreMinimal.h"

class UBlueprint;
class UStruct;

/** What a name check found. */
enum class EValidatorResult : uint8
{
	Ok,
	AlreadyInUse,
	EmptyName,
	ExistingName,
	TooLong,
	ContainsInvalidCharacters,
	LocallyInUse,
};

/** Characters a Blueprint member name may not hold. */
#define UE_BLUEPRINT_INVALID_NAME_CHARACTERS TEXT("\"',/.:|&!~\n\r\t@#(){}[]=;^%$`")

/** Checks a new name for something. */
class INameValidatorInterface
{
public:
	virtual ~INameValidatorInterface() = default;
	virtual EValidatorResult IsValid(const FName& Name, bool bOriginal = false) = 0;
	virtual EValidatorResult IsValid(const FString& Name, bool bOriginal = false) = 0;
	/** The message the editor shows for a refused name. */
	static FText GetErrorText(const FString& Name, EValidatorResult ErrorCode);
	/** Makes InOutName valid by appending a number where needed; what the first check of the name answered. */
	EValidatorResult FindValidString(FString& InOutName);
};

/**
 * The check for Blueprint member names (variables, functions, graphs, components, locals): a name
 * taken by any member of the Blueprint or its parents, by an object inside the Blueprint, or (with
 * a scope) by a local or parameter of that function is refused; the member's own current name is fine.
 */
class FKismetNameValidator : public INameValidatorInterface
{
public:
	explicit FKismetNameValidator(const UBlueprint* Blueprint, FName InExistingName = NAME_None, const UStruct* InScope = nullptr);

	virtual EValidatorResult IsValid(const FName& Name, bool bOriginal = false) override;
	virtual EValidatorResult IsValid(const FString& Name, bool bOriginal = false) override;
	/** The longest name a member may have. */
	static int32 GetMaximumNameLength();

private:
	const UBlueprint* BlueprintObject = nullptr;
	TSet<FName> Names;
	FName ExistingName;
	const UStruct* Scope = nullptr;
};
