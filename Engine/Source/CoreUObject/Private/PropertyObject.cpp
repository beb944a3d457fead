/*
 * Implements the runtime side of object-valued reflected properties: weak, soft and path-based
 * handles to objects, script delegates, and the property classes that store, compare, copy and
 * convert those handles to and from text. Weak pointers resolve through the global object table by
 * index and serial number. Soft paths are parsed into a package and asset pair plus an optional
 * sub-path, and are resolved by a find and then a load. Each property's ImportText_Internal parses
 * with ParseObjectPathText, then finds the target (loading it unless PPF_NoLoad is set), checks
 * its class, and writes only on success; ExportText_Internal writes the inverse, Class'Path' or
 * None. Resolvable properties reuse the object and class readers but keep the path of a missing
 * target so it can be written back unchanged.
 */
#include "Misc/PackageName.h"
#include "UObject/GarbageCollection.h"
#include "ObjectWorldPrivate.h"
#include "PropertyTextUtils.h"
#include "UObject/ObjectRedirector.h"
#include "UObject/Package.h"
#include "UObject/ResolvableObjectPtr.h"
#include "UObject/ScriptDelegates.h"
#include "UObject/ScriptInterface.h"
#include "UObject/SoftObjectPtr.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"
#include "UObject/WeakObjectPtr.h"

using namespace PropertyTextUtils;
using namespace UE::CoreUObject::Private;

namespace
{
	// Value lifetime for the kinds stored as a plain C++ object per element.
	template <typename T>
	void ConstructValues(void* Dest, int32 Count)
	{
		// Placement-new constructs Count default values in raw memory; Dest must be sized and
		// aligned for Count objects of T and hold no live values, or those values would be
		// overwritten without being destroyed.
		for (int32 Index = 0; Index < Count; ++Index)
		{
			new ((T*)Dest + Index) T();
		}
	}

	// Runs each of the Count destructors in place and frees no memory; the storage stays owned by
	// the caller.
	template <typename T>
	void DestroyValues(void* Dest, int32 Count)
	{
		for (int32 Index = 0; Index < Count; ++Index)
		{
			((T*)Dest + Index)->~T();
		}
	}

	// Copies by assignment, not construction, so Dest must already hold Count constructed values
	// of T.
	template <typename T>
	void CopyValues(void* Dest, const void* Src, int32 Count)
	{
		for (int32 Index = 0; Index < Count; ++Index)
		{
			((T*)Dest)[Index] = ((const T*)Src)[Index];
		}
	}
}

// Weak pointers

FWeakObjectPtr& FWeakObjectPtr::operator=(const UObject* Object)
{
	// An object without a slot in the global table (INDEX_NONE) cannot be tracked, so it resets
	// the pointer exactly as null does.
	if (Object && Object->GetInternalIndex() != INDEX_NONE)
	{
		ObjectIndex = Object->GetInternalIndex();
		// The serial number is captured now; if the slot is later reused by another object the
		// serials differ and GetEvenIfUnreachable returns null instead of the new occupant.
		ObjectSerialNumber = FObjectWorld::Get().Objects[ObjectIndex].SerialNumber;
	}
	else
	{
		Reset();
	}
	return *this;
}

UObject* FWeakObjectPtr::GetEvenIfUnreachable() const
{
	const FObjectWorld& World = FObjectWorld::Get();
	// The bounds check covers a reset pointer (negative index) and a table that has shrunk; the
	// serial comparison rejects a slot reused by a different object.
	if (ObjectIndex < 0 || ObjectIndex >= World.Objects.Num() || World.Objects[ObjectIndex].SerialNumber != ObjectSerialNumber)
	{
		return nullptr;
	}
	return World.Objects[ObjectIndex].Object;
}

UObject* FWeakObjectPtr::Get() const
{
	UObject* Object = GetEvenIfUnreachable();
	// Unlike GetEvenIfUnreachable, an object still in its slot but flagged as garbage reads as
	// null here.
	return Object && !Object->IsGarbage() ? Object : nullptr;
}

bool FWeakObjectPtr::IsStale() const
{
	// Stale means the pointer was once set (index present) but no longer resolves; a reset pointer
	// is null but not stale.
	return ObjectIndex != INDEX_NONE && Get() == nullptr;
}

// Paths

FTopLevelAssetPath::FTopLevelAssetPath(const UObject* InObject)
{
	// Only an object whose direct outer is a package counts as a top-level asset; for anything
	// else, null included, both names keep their defaults.
	if (InObject && InObject->GetOuter() && InObject->GetOuter()->IsA(UPackage::StaticClass()))
	{
		PackageName = InObject->GetOuter()->GetFName();
		AssetName = InObject->GetFName();
	}
}

bool FTopLevelAssetPath::TrySetPath(const FString& InPath)
{
	// Reset first, so every false return leaves an empty path rather than a half-set one.
	Reset();
	// Surrounding whitespace and quotes are stripped and a Class'Path' export form is reduced to
	// the bare object path before any check.
	FString Path = FPackageName::ExportTextPathToObjectPath(InPath.TrimStartAndEnd().TrimQuotes());
	// Empty text, None in any case, or a path not rooted at "/" is rejected.
	if (Path.IsEmpty() || Path.Equals(TEXT("None"), ESearchCase::IgnoreCase) || !Path.StartsWith(TEXT("/")))
	{
		return false;
	}
	const int32 Dot = Path.Find(TEXT("."), ESearchCase::CaseSensitive);
	// A path with no dot names a package alone: "/Game/Maps" gives PackageName "/Game/Maps" and no
	// asset name.
	if (Dot == INDEX_NONE)
	{
		PackageName = FName(*Path);
		return true;
	}
	const FString Rest = Path.RightChop(Dot + 1);
	// The asset part must be a single name: "/Game/A.B" succeeds, while "/Game/A.B.C",
	// "/Game/A.B:C" and "/Game/A." fail; deeper paths are split off by FSoftObjectPath::SetPath
	// before they reach here.
	if (Rest.IsEmpty() || Rest.Contains(TEXT(".")) || Rest.Contains(TEXT(":")))
	{
		return false;
	}
	PackageName = FName(*Path.Left(Dot));
	AssetName = FName(*Rest);
	return true;
}

FString FTopLevelAssetPath::ToString() const
{
	// No package gives an empty string; a package without an asset gives the package name alone.
	if (PackageName.IsNone())
	{
		return FString();
	}
	if (AssetName.IsNone())
	{
		return PackageName.ToString();
	}
	return PackageName.ToString() + TEXT(".") + AssetName.ToString();
}

FSoftObjectPath::FSoftObjectPath(const UObject* InObject)
{
	if (InObject)
	{
		// The object's path name is parsed by SetPath, so a path that SetPath rejects leaves this
		// value reset.
		SetPath(InObject->GetPathName());
	}
}

void FSoftObjectPath::SetPath(const FString& InPath)
{
	// Reset first, so every rejection below returns with an empty path.
	Reset();
	FString Path = FPackageName::ExportTextPathToObjectPath(InPath.TrimStartAndEnd().TrimQuotes());
	if (Path.IsEmpty() || Path.Equals(TEXT("None"), ESearchCase::IgnoreCase) || !Path.StartsWith(TEXT("/")))
	{
		return;
	}
	// A colon splits the asset from the sub-object: "/Game/A.B:C.D" gives asset "/Game/A.B" and
	// sub-path "C.D".
	const int32 Colon = Path.Find(TEXT(":"), ESearchCase::CaseSensitive);
	FString AssetPart = Path;
	FString SubPart;
	if (Colon != INDEX_NONE)
	{
		AssetPart = Path.Left(Colon);
		SubPart = Path.RightChop(Colon + 1);
	}
	else
	{
		// "/Pkg/A.B.C": the part after the second dot is a sub-object path.
		const int32 FirstDot = Path.Find(TEXT("."), ESearchCase::CaseSensitive);
		// The second dot is searched from just after the first, so "/Game/A.B.C" splits into asset
		// "/Game/A.B" and sub-path "C".
		const int32 SecondDot = FirstDot == INDEX_NONE ? INDEX_NONE : Path.Find(TEXT("."), ESearchCase::CaseSensitive, ESearchDir::FromStart, FirstDot + 1);
		if (SecondDot != INDEX_NONE)
		{
			AssetPart = Path.Left(SecondDot);
			SubPart = Path.RightChop(SecondDot + 1);
		}
	}
	FTopLevelAssetPath Asset;
	// The sub-path is stored only when the asset part parses, so an invalid asset part leaves the
	// whole value empty, sub-path included.
	if (Asset.TrySetPath(AssetPart))
	{
		AssetPath = Asset;
		SubPathString = SubPart;
	}
}

FString FSoftObjectPath::ToString() const
{
	if (!IsValid())
	{
		return FString();
	}
	// The sub-path is always rejoined with a colon, so "/Game/A.B.C" read by SetPath is written
	// back as "/Game/A.B:C".
	return SubPathString.IsEmpty() ? AssetPath.ToString() : AssetPath.ToString() + TEXT(":") + SubPathString;
}

UObject* FSoftObjectPath::ResolveObject() const
{
	// Only finds objects already in memory; a redirector found at the path is replaced by its
	// target through Follow.
	return IsValid() ? UObjectRedirector::Follow(StaticFindObject(UObject::StaticClass(), nullptr, *ToString())) : nullptr;
}

UObject* FSoftObjectPath::TryLoad() const
{
	if (!IsValid())
	{
		return nullptr;
	}
	if (UObject* Found = ResolveObject())
	{
		return Found;
	}
	// Falls back to a synchronous load only when the object is not already in memory.
	return StaticLoadObject(UObject::StaticClass(), nullptr, *ToString());
}

void FSoftObjectPath::ExportTextItem(FString& ValueStr, int32 PortFlags) const
{
	// An invalid path writes None, left unquoted even when delimited, which ImportTextItem reads
	// back as a cleared path.
	const FString Text = IsValid() ? ToString() : FString(TEXT("None"));
	if ((PortFlags & PPF_Delimited) && IsValid())
	{
		AppendQuoted(ValueStr, Text);
	}
	else
	{
		ValueStr += Text;
	}
}

bool FSoftObjectPath::ImportTextItem(const TCHAR*& Buffer, int32 PortFlags)
{
	FString Text;
	// On a read failure the value is left exactly as it was.
	if (!ReadValueText(Buffer, Text, (PortFlags & PPF_Delimited) != 0))
	{
		return false;
	}
	Text.TrimStartAndEndInline();
	// Empty text or None clears the path and counts as success.
	if (Text.IsEmpty() || Text.Equals(TEXT("None"), ESearchCase::IgnoreCase))
	{
		Reset();
		return true;
	}
	// Parsed into a temporary so that a rejected path returns false and leaves this value
	// untouched rather than reset.
	FSoftObjectPath Parsed(Text);
	if (!Parsed.IsValid())
	{
		return false;
	}
	*this = Parsed;
	return true;
}

UClass* FSoftClassPath::ResolveClass() const
{
	UObject* Object = ResolveObject();
	// A path that resolves to an object that is not a class yields null instead of a bad cast.
	return Object && Object->IsA(UClass::StaticClass()) ? (UClass*)Object : nullptr;
}

UClass* FSoftClassPath::TryLoadClass() const
{
	UObject* Object = TryLoad();
	// TryLoad may load the object; a loaded object that is not a class still yields null.
	return Object && Object->IsA(UClass::StaticClass()) ? (UClass*)Object : nullptr;
}

FSoftObjectPtr& FSoftObjectPtr::operator=(const UObject* Object)
{
	// Both the path and the weak cache are set, so Get returns the object directly while it lives
	// and falls back to the path afterwards.
	Path = FSoftObjectPath(Object);
	Cached = Object;
	return *this;
}

UObject* FSoftObjectPtr::Get() const
{
	// The weak cache is tried first; it reads as null once the object is destroyed or marked as
	// garbage.
	if (UObject* Object = Cached.Get())
	{
		return Object;
	}
	UObject* Found = Path.ResolveObject();
	// Cached is written from a const method; a failed lookup clears the cache as well.
	Cached = Found;
	return Found;
}

UObject* FSoftObjectPtr::LoadSynchronous() const
{
	if (UObject* Object = Get())
	{
		return Object;
	}
	// Loads only when neither the cache nor the in-memory lookup succeeds, and caches the result
	// even when it is null.
	UObject* Loaded = Path.TryLoad();
	Cached = Loaded;
	return Loaded;
}

namespace UE::CoreUObject::Private
{
	// Returns Object as a UClass only when it is a class derived from Base or Base itself; null or
	// an object that is not a class yields null.
	UClass* AsClassDerivedFrom(UObject* Object, const UClass* Base)
	{
		if (!Object || !Object->IsA(UClass::StaticClass()))
		{
			return nullptr;
		}
		UClass* Class = (UClass*)Object;
		return Class->IsChildOf(Base) ? Class : nullptr;
	}
}

// Script delegates

FString FScriptDelegate::ToString() const
{
	// An unbound delegate, or one whose object has been destroyed or marked as garbage, converts
	// to None.
	UObject* Bound = Object.Get();
	if (!Bound || FunctionName.IsNone())
	{
		return TEXT("None");
	}
	// Written as ObjectPath.FunctionName; ParseDelegateText splits at the last dot to read it
	// back.
	return Bound->GetPathName() + TEXT(".") + FunctionName.ToString();
}

void FScriptDelegate::ProcessDelegate(void* Parameters) const
{
	// A dead target makes the call a no-op.
	UObject* Bound = Object.Get();
	if (!Bound)
	{
		return;
	}
	// A function name that the object does not have is skipped without any report.
	if (UFunction* Function = Bound->FindFunction(FunctionName))
	{
		Bound->ProcessEvent(Function, Parameters);
	}
}

bool FMulticastScriptDelegate::IsBound() const
{
	// True when at least one entry is bound; entries whose target has died stay in the list but do
	// not count.
	for (const FScriptDelegate& Delegate : InvocationList)
	{
		if (Delegate.IsBound())
		{
			return true;
		}
	}
	return false;
}

bool FMulticastScriptDelegate::Contains(const UObject* InObject, FName InFunctionName) const
{
	for (const FScriptDelegate& Delegate : InvocationList)
	{
		// Matches on object pointer and function name only.
		if (Delegate.GetUObject() == InObject && Delegate.GetFunctionName() == InFunctionName)
		{
			return true;
		}
	}
	return false;
}

void FMulticastScriptDelegate::Add(const FScriptDelegate& InDelegate)
{
	// Allows duplicates; AddUnique checks first.
	InvocationList.Add(InDelegate);
}

void FMulticastScriptDelegate::AddUnique(const FScriptDelegate& InDelegate)
{
	// The duplicate check scans the whole list, so adding is linear in its length.
	if (!Contains(InDelegate))
	{
		InvocationList.Add(InDelegate);
	}
}

void FMulticastScriptDelegate::Remove(const FScriptDelegate& InDelegate)
{
	// Removes every entry equal to InDelegate, not just the first.
	InvocationList.Remove(InDelegate);
}

void FMulticastScriptDelegate::Remove(const UObject* InObject, FName InFunctionName)
{
	// Removes every entry bound to this object and this function.
	InvocationList.RemoveAll([InObject, InFunctionName](const FScriptDelegate& Delegate) { return Delegate.GetUObject() == InObject && Delegate.GetFunctionName() == InFunctionName; });
}

void FMulticastScriptDelegate::RemoveAll(const UObject* Object)
{
	// Drops every binding to Object, whatever its function.
	InvocationList.RemoveAll([Object](const FScriptDelegate& Delegate) { return Delegate.GetUObject() == Object; });
}

void FMulticastScriptDelegate::ProcessMulticastDelegate(void* Parameters) const
{
	// The list is copied first so a callback that adds or removes bindings on this delegate does
	// not change the current iteration; such changes take effect on the next broadcast.
	const TArray<FScriptDelegate> Snapshot = InvocationList;
	for (const FScriptDelegate& Delegate : Snapshot)
	{
		Delegate.ProcessDelegate(Parameters);
	}
}

// Object references

namespace
{
	FString ClassNameCpp(const UClass* Class)
	{
		// A null class is named UObject in the generated C++ type.
		return Class ? Class->GetNameCPP() : FString(TEXT("UObject"));
	}

	/** A reference read from text that lands on a redirector means the object it points at, unless a redirector is what the property holds. */
	UObject* FollowUnlessWanted(UObject* Found, const UClass* RequiredClass)
	{
		// When the property's class is a redirector or derives from one, the redirector itself is
		// kept; a null RequiredClass always follows.
		return RequiredClass && RequiredClass->IsChildOf(UObjectRedirector::StaticClass()) ? Found : UObjectRedirector::Follow(Found);
	}

	/** Under PortFlagMissingReferencesAsNull a reference that leads nowhere is cleared with a warning; otherwise it fails the value. */
	bool ClearMissingReference(int32 PortFlags, FOutputDevice* ErrorText, const FString& Reason, const FString& PropertyName)
	{
		// Without the flag the caller fails the whole value.
		if ((PortFlags & PropertyTextUtils::PortFlagMissingReferencesAsNull) == 0)
		{
			return false;
		}
		if (ErrorText)
		{
			// The warning is logged only when an output device was given; the reference is cleared
			// either way.
			ErrorText->Logf(ELogVerbosity::Warning, TEXT("%s (property %s): the reference is cleared"), *Reason, *PropertyName);
		}
		return true;
	}

	// Finds an object named relative to Owner's outer chain ("Node_1", "Graph.Node_1").
	UObject* FindRelative(UObject* Owner, const FString& Path)
	{
		// Walks outward from Owner, then its outer and so on to the outermost object; the nearest
		// scope holding the name wins, so a "Node_1" inside the graph is found before one in the
		// package.
		for (UObject* Scope = Owner; Scope; Scope = Scope->GetOuter())
		{
			if (UObject* Found = StaticFindObject(nullptr, Scope, *Path))
			{
				return Found;
			}
		}
		return nullptr;
	}
}

bool FObjectPropertyBase::SameType(const FProperty* Other) const
{
	// The cast relies on the base SameType having confirmed that Other is the same kind of
	// property.
	return FProperty::SameType(Other) && ((const FObjectPropertyBase*)Other)->PropertyClass == PropertyClass;
}

void FObjectPropertyBase::CopyTypeFrom(const FProperty* Source)
{
	// The cast takes Source to be an object property; the type consists only of the referenced
	// class.
	PropertyClass = ((const FObjectPropertyBase*)Source)->PropertyClass;
}

namespace
{
	/** Appends "ClassPath'ObjectPath'" of a non-null object, built in place. */
	void AppendExportPath(FString& Out, const UObject* Object)
	{
		// Appends directly into Out without temporaries.
		Object->GetClass()->GetPathName(nullptr, Out);
		Out.AppendChar(TEXT('\''));
		Object->GetPathName(nullptr, Out);
		Out.AppendChar(TEXT('\''));
	}

	/**
	 * Appends the export path of a non-null object reference, quoted when delimited. A package
	 * writes one per node of every graph: the path is built in a scratch text the thread keeps.
	 */
	void AppendObjectReference(FString& ValueStr, const UObject* Object, int32 PortFlags)
	{
		// Undelimited values need no quoting, so they are appended directly without the scratch
		// text.
		if ((PortFlags & PPF_Delimited) == 0)
		{
			AppendExportPath(ValueStr, Object);
			return;
		}
		// Per-thread so concurrent exports never share the buffer; Reset keeps its allocation for
		// the next call.
		static thread_local FString Scratch;
		Scratch.Reset();
		AppendExportPath(Scratch, Object);
		AppendQuoted(ValueStr, Scratch);
	}
}

// Same form as exported text, with None for null, so the result can be fed back through
// ParseObjectPathText.
FString FObjectPropertyBase::GetExportPath(const UObject* Object)
{
	if (!Object)
	{
		return TEXT("None");
	}
	FString Path;
	AppendExportPath(Path, Object);
	return Path;
}

const TCHAR* FObjectPropertyBase::ParseObjectPathText(const TCHAR* Buffer, FString& OutClassPath, FString& OutObjectPath)
{
	// Outputs are cleared first so a failure leaves both empty.
	OutClassPath.Reset();
	OutObjectPath.Reset();
	SkipWhitespace(Buffer);
	FString Text;
	// A double-quoted value is read whole by ReadQuoted; otherwise the scan below stops at a
	// comma, a closing parenthesis or whitespace outside single quotes.
	if (*Buffer == TEXT('"'))
	{
		if (!ReadQuoted(Buffer, Text))
		{
			return nullptr;
		}
	}
	else
	{
		const TCHAR* Start = Buffer;
		bool bInSingleQuotes = false;
		while (*Buffer)
		{
			if (*Buffer == TEXT('\''))
			{
				// Single quotes toggle, so separators inside Class'Path' do not end the value.
				bInSingleQuotes = !bInSingleQuotes;
			}
			else if (!bInSingleQuotes && (*Buffer == TEXT(',') || *Buffer == TEXT(')') || *Buffer == TEXT(' ') || *Buffer == TEXT('\t') || *Buffer == TEXT('\r') || *Buffer == TEXT('\n')))
			{
				break;
			}
			++Buffer;
		}
		// An unclosed single quote makes the text malformed.
		if (bInSingleQuotes)
		{
			return nullptr;
		}
		Text = FString((int32)(Buffer - Start), Start);
	}
	Text.TrimStartAndEndInline();
	// The first single quote separates the class from the path.
	const int32 Quote = Text.Find(TEXT("'"), ESearchCase::CaseSensitive);
	if (Quote != INDEX_NONE)
	{
		const int32 Length = Text.Len();
		// The text must end with a quote, and Length >= Quote + 2 rules out a lone quote: "A'" has
		// Length 2 and Quote 1, so it fails, while "A''" passes with an empty path.
		if (Text[Length - 1] != TEXT('\'') || Length < Quote + 2)
		{
			return nullptr;
		}
		// Class'Path' (the path maybe in double quotes), cut where it lies: references are read by the thousand.
		const TCHAR* PathBegin = *Text + Quote + 1;
		const TCHAR* PathEnd = *Text + Length - 1;
		// Optional double quotes inside the single quotes are dropped, so Class'"/Game/A.A"' gives
		// /Game/A.A; the bound checks keep PathBegin from passing PathEnd.
		if (PathBegin < PathEnd && *PathBegin == TEXT('"'))
		{
			++PathBegin;
		}
		if (PathBegin < PathEnd && PathEnd[-1] == TEXT('"'))
		{
			--PathEnd;
		}
		// The class path is everything before the first quote; the object path lies between the
		// trimmed bounds.
		OutClassPath = FString(Quote, *Text);
		OutObjectPath = FString(int32(PathEnd - PathBegin), PathBegin);
	}
	else
	{
		// With no single quote the whole text is the object path and ClassPath stays empty.
		OutObjectPath = MoveTemp(Text);
	}
	// Returns the position just after the value; for quoted text ReadQuoted has already advanced
	// it.
	return Buffer;
}

bool FObjectPropertyBase::FindImportedObject(const FString& ClassPath, const FString& ObjectPath, UClass* RequiredClass, int32 PortFlags, UObject*& OutObject, FString& OutReason, bool* bOutMissing) const
{
	(void)ClassPath;
	// Cleared first so a failure never leaves a stale object; ClassPath plays no part in the
	// lookup.
	OutObject = nullptr;
	UObject* Found = nullptr;
	// Only rooted paths are looked up; any other path keeps Found null and is reported as missing.
	if (ObjectPath.StartsWith(TEXT("/")))
	{
		Found = StaticFindObject(nullptr, nullptr, *ObjectPath);
		// A load is tried only when the object is not in memory and PPF_NoLoad is not set; the
		// quiet flags keep the loader silent so the failure is reported through OutReason.
		if (!Found && (PortFlags & PPF_NoLoad) == 0)
		{
			Found = StaticLoadObject(UObject::StaticClass(), nullptr, *ObjectPath, nullptr, LOAD_NoWarn | LOAD_Quiet);
		}
		Found = FollowUnlessWanted(Found, RequiredClass);
	}
	// bOutMissing separates not-found from wrong-class, so callers clear only missing references
	// under PortFlagMissingReferencesAsNull.
	if (bOutMissing)
	{
		*bOutMissing = Found == nullptr;
	}
	if (!Found)
	{
		OutReason = FString::Printf(TEXT("Cannot find object '%s'"), *ObjectPath);
		return false;
	}
	// The class check runs after redirector following, so it tests the target's class.
	if (RequiredClass && !Found->IsA(RequiredClass))
	{
		OutReason = FString::Printf(TEXT("Object '%s' is a %s, not a %s"), *ObjectPath, *Found->GetClass()->GetName(), *RequiredClass->GetName());
		return false;
	}
	OutObject = Found;
	return true;
}

FObjectProperty::FObjectProperty(FFieldVariant InOwner, const FName& InName, UClass* InClass)
	: FObjectPropertyBase(InOwner, InName, InClass)
{
	// Each element is a single raw object pointer.
	ElementSize = (int32)sizeof(UObject*);
}

FString FObjectProperty::GetCPPType(FString*, uint32) const
{
	return FString::Printf(TEXT("TObjectPtr<%s>"), *ClassNameCpp(PropertyClass));
}

bool FObjectProperty::Identical(const void* A, const void* B, uint32) const
{
	// A null B stands for a null reference, so only a null A is identical to it.
	return GetPropertyValue(A) == (B ? GetPropertyValue(B) : nullptr);
}

void FObjectProperty::VisitObjectReferences(void* Value, const TFunctionRef<void(UObject*& Reference)>& Visitor) const
{
	UObject*& Reference = *(UObject**)Value;
	// Null references are not visited; the visitor receives a reference so it can rewrite or clear
	// the pointer in place.
	if (Reference)
	{
		Visitor(Reference);
	}
}

void FObjectProperty::InitializeValueInternal(void* Dest) const
{
	// Every one of the ArrayDim elements is set to null.
	for (int32 Index = 0; Index < ArrayDim; ++Index)
	{
		((UObject**)Dest)[Index] = nullptr;
	}
}

void FObjectProperty::CopyValuesInternal(void* Dest, const void* Src, int32 Count) const
{
	// A plain pointer copy: the objects are shared, not duplicated.
	for (int32 Index = 0; Index < Count; ++Index)
	{
		((UObject**)Dest)[Index] = ((UObject* const*)Src)[Index];
	}
}

void FObjectProperty::ExportText_Internal(FString& ValueStr, const void* PropertyValue, const void*, UObject*, int32 PortFlags, UObject*) const
{
	const UObject* Object = GetPropertyValue(PropertyValue);
	if (!Object)
	{
		ValueStr += TEXT("None");
		return;
	}
	// Written as Class'Path', quoted when delimited.
	AppendObjectReference(ValueStr, Object, PortFlags);
}

const TCHAR* FObjectProperty::ImportText_Internal(const TCHAR* Buffer, void* Data, int32 PortFlags, UObject* OwnerObject, FOutputDevice* ErrorText) const
{
	FString ClassPath;
	FString ObjectPath;
	// Result points past the parsed text and is what every success path returns.
	const TCHAR* Result = ParseObjectPathText(Buffer, ClassPath, ObjectPath);
	if (!Result)
	{
		Fail(ErrorText, TEXT("Malformed object reference for property %s: %s"), *GetName(), Buffer);
		return nullptr;
	}
	// Empty or None clears the value and counts as success.
	if (ObjectPath.IsEmpty() || ObjectPath.Equals(TEXT("None"), ESearchCase::IgnoreCase))
	{
		SetObjectPropertyValue(Data, nullptr);
		return Result;
	}
	UObject* Found = nullptr;
	FString Reason;
	// A name not rooted at "/" is first searched relative to the owner's outer chain, for example
	// "Graph.Node_1".
	if (!ObjectPath.StartsWith(TEXT("/")) && OwnerObject)
	{
		Found = FindRelative(OwnerObject, ObjectPath);
		// A relative match of the wrong class fails at once, without trying the global lookup.
		if (Found && PropertyClass && !Found->IsA(PropertyClass))
		{
			Fail(ErrorText, TEXT("Object '%s' is a %s, not a %s (property %s)"), *ObjectPath, *Found->GetClass()->GetName(), *PropertyClass->GetName(), *GetName());
			return nullptr;
		}
	}
	bool bMissing = false;
	// A relative name not found nearby goes to FindImportedObject, which reports it as missing
	// because it is not rooted.
	if (!Found && !FindImportedObject(ClassPath, ObjectPath, PropertyClass, PortFlags, Found, Reason, &bMissing))
	{
		// Only a missing object can be cleared; a wrong class always fails.
		if (bMissing && ClearMissingReference(PortFlags, ErrorText, Reason, GetName()))
		{
			SetObjectPropertyValue(Data, nullptr);
			return Result;
		}
		Fail(ErrorText, TEXT("%s (property %s)"), *Reason, *GetName());
		return nullptr;
	}
	SetObjectPropertyValue(Data, Found);
	return Result;
}

// The stored value is a UClass pointer; MetaClass defaults to UObject, so a null meta class
// accepts any class.
FClassProperty::FClassProperty(FFieldVariant InOwner, const FName& InName, UClass* InMetaClass)
	: FObjectProperty(InOwner, InName, UClass::StaticClass())
	, MetaClass(InMetaClass ? InMetaClass : UObject::StaticClass())
{
}

FString FClassProperty::GetCPPType(FString*, uint32) const
{
	// A UObject meta class is written as a plain class pointer instead of TSubclassOf<UObject>.
	if (MetaClass && MetaClass != UObject::StaticClass())
	{
		return FString::Printf(TEXT("TSubclassOf<%s>"), *ClassNameCpp(MetaClass));
	}
	return TEXT("TObjectPtr<UClass>");
}

bool FClassProperty::SameType(const FProperty* Other) const
{
	// Two class properties differ when their meta classes differ, even if everything else matches.
	return FObjectProperty::SameType(Other) && ((const FClassProperty*)Other)->MetaClass == MetaClass;
}

void FClassProperty::CopyTypeFrom(const FProperty* Source)
{
	FObjectProperty::CopyTypeFrom(Source);
	MetaClass = ((const FClassProperty*)Source)->MetaClass;
}

const TCHAR* FClassProperty::ImportText_Internal(const TCHAR* Buffer, void* Data, int32 PortFlags, UObject* OwnerObject, FOutputDevice* ErrorText) const
{
	(void)OwnerObject;
	FString ClassPath;
	FString ObjectPath;
	const TCHAR* Result = ParseObjectPathText(Buffer, ClassPath, ObjectPath);
	if (!Result)
	{
		Fail(ErrorText, TEXT("Malformed class reference for property %s: %s"), *GetName(), Buffer);
		return nullptr;
	}
	if (ObjectPath.IsEmpty() || ObjectPath.Equals(TEXT("None"), ESearchCase::IgnoreCase))
	{
		SetObjectPropertyValue(Data, nullptr);
		return Result;
	}
	UObject* Found = nullptr;
	FString Reason;
	// Unrooted names are searched among all classes by short name, preferring native classes;
	// neither the relative lookup nor missing-as-null applies to them.
	if (!ObjectPath.StartsWith(TEXT("/")))
	{
		Found = StaticFindFirstObject(UClass::StaticClass(), *ObjectPath, EFindFirstObjectOptions::NativeFirst);
		if (!Found)
		{
			Fail(ErrorText, TEXT("Cannot find class '%s' (property %s)"), *ObjectPath, *GetName());
			return nullptr;
		}
	}
	else if (bool bMissing = false; !FindImportedObject(ClassPath, ObjectPath, UClass::StaticClass(), PortFlags, Found, Reason, &bMissing))
	{
		// Only a missing class can be cleared; a wrong kind of object fails.
		if (bMissing && ClearMissingReference(PortFlags, ErrorText, Reason, GetName()))
		{
			SetObjectPropertyValue(Data, nullptr);
			return Result;
		}
		Fail(ErrorText, TEXT("%s (property %s)"), *Reason, *GetName());
		return nullptr;
	}
	// Found is a UClass here, since both lookups asked for UClass; a class outside MetaClass's
	// hierarchy fails.
	if (MetaClass && !((UClass*)Found)->IsChildOf(MetaClass))
	{
		Fail(ErrorText, TEXT("Class '%s' is not a child of %s (property %s)"), *Found->GetName(), *MetaClass->GetName(), *GetName());
		return nullptr;
	}
	SetObjectPropertyValue(Data, Found);
	return Result;
}

// Hard references that keep a missing reference's path

const FSoftObjectPath& GetUnresolvedReference(const FProperty* Property, const void* PropertyValue)
{
	// A shared empty path, returned by reference for properties that are not resolvable or when
	// there is no value.
	static const FSoftObjectPath None;
	// The resolvable kinds have no cast flag of their own, so they are told by their field class.
	const FFieldClass* FieldClass = Property ? Property->GetClass() : nullptr;
	// Exact field class comparison, so a field class derived from these two is not matched.
	const bool bResolvable = FieldClass == FResolvableObjectProperty::StaticClass() || FieldClass == FResolvableClassProperty::StaticClass();
	// The value is read as FResolvableObjectPtr only after the field class has confirmed that
	// layout.
	return bResolvable && PropertyValue ? ((const FResolvableObjectPtr*)PropertyValue)->UnresolvedPath : None;
}

void ForEachUnresolvedReference(const UStruct* Struct, const void* Container, TFunctionRef<void(const FProperty& Property, const FSoftObjectPath& Path)> Visit)
{
	// Visits every property and every static array element; struct properties are searched
	// recursively so nested unresolved paths are found too.
	for (TFieldIterator<FProperty> It(Struct); It; ++It)
	{
		for (int32 Index = 0; Index < It->ArrayDim; ++Index)
		{
			const void* Value = It->ContainerPtrToValuePtr<void>(Container, Index);
			if (const FStructProperty* StructProperty = CastField<FStructProperty>(*It))
			{
				ForEachUnresolvedReference(StructProperty->Struct, Value, Visit);
			}
			else if (const FSoftObjectPath& Path = GetUnresolvedReference(*It, Value); Path.IsValid())
			{
				// Called only for paths that are valid, so resolved and empty values are skipped.
				Visit(**It, Path);
			}
		}
	}
}

template <class TBase>
TResolvableProperty<TBase>::TResolvableProperty(FFieldVariant InOwner, const FName& InName, UClass* InClass)
	: TBase(InOwner, InName, InClass)
{
	// The storage is a whole FResolvableObjectPtr, not only the object pointer the base uses.
	this->ElementSize = (int32)sizeof(FResolvableObjectPtr);
}

template <class TBase>
bool TResolvableProperty<TBase>::Identical(const void* A, const void* B, uint32) const
{
	const FResolvableObjectPtr& ValueA = *(const FResolvableObjectPtr*)A;
	if (!B)
	{
		// Against no value, identical only when both the object and the kept path are empty.
		return !ValueA.Object && !ValueA.UnresolvedPath.IsValid();
	}
	const FResolvableObjectPtr& ValueB = *(const FResolvableObjectPtr*)B;
	// Two values with the same null object but different kept paths differ, so a missing reference
	// still counts as changed from default.
	return ValueA.Object == ValueB.Object && ValueA.UnresolvedPath == ValueB.UnresolvedPath;
}

template <class TBase>
void TResolvableProperty<TBase>::InitializeValueInternal(void* Dest) const
{
	// The value has non-trivial members, so it is constructed in place rather than just set to
	// null as the base does.
	ConstructValues<FResolvableObjectPtr>(Dest, this->ArrayDim);
}

template <class TBase>
void TResolvableProperty<TBase>::DestroyValueInternal(void* Dest) const
{
	// Each element's destructor runs so the kept path is released.
	DestroyValues<FResolvableObjectPtr>(Dest, this->ArrayDim);
}

template <class TBase>
void TResolvableProperty<TBase>::CopyValuesInternal(void* Dest, const void* Src, int32 Count) const
{
	CopyValues<FResolvableObjectPtr>(Dest, Src, Count);
}

template <class TBase>
void TResolvableProperty<TBase>::ExportText_Internal(FString& ValueStr, const void* PropertyValue, const void*, UObject*, int32 PortFlags, UObject*) const
{
	// A missing object is written as its text named it, so a save or copy writes back the same reference.
	const TResolvableObjectPtr<UObject>& Value = *(const TResolvableObjectPtr<UObject>*)PropertyValue;
	// A resolved object, or a value with no kept path, is written by the base as Class'Path' or
	// None.
	if (Value.Get() || !Value.GetUnresolvedPath().IsValid())
	{
		TBase::ExportText_Internal(ValueStr, PropertyValue, nullptr, nullptr, PortFlags, nullptr);
	}
	else if (PortFlags & PPF_Delimited)
	{
		// Otherwise the text kept at import is written back as is, quoted when delimited.
		AppendQuoted(ValueStr, Value.GetUnresolvedText());
	}
	else
	{
		ValueStr += Value.GetUnresolvedText();
	}
}

template <class TBase>
const TCHAR* TResolvableProperty<TBase>::ImportText_Internal(const TCHAR* Buffer, void* Data, int32 PortFlags, UObject* OwnerObject, FOutputDevice* ErrorText) const
{
	FString ClassPath;
	FString ObjectPath;
	const TCHAR* Result = FObjectPropertyBase::ParseObjectPathText(Buffer, ClassPath, ObjectPath);
	// Only a rooted path can be kept unresolved; malformed text falls through to the base, which
	// reports the error.
	if (Result && ObjectPath.StartsWith(TEXT("/")))
	{
		UObject* Found = nullptr;
		FString Reason;
		bool bMissing = false;
		const FSoftObjectPath Unresolved(ObjectPath);
		// Kept unresolved only when the object is missing and the path parses; a wrong-class
		// object goes on to the base and fails there.
		if (!this->FindImportedObject(ClassPath, ObjectPath, this->PropertyClass, PortFlags, Found, Reason, &bMissing) && bMissing && Unresolved.IsValid())
		{
			((TResolvableObjectPtr<UObject>*)Data)->SetUnresolved(ClassPath, Unresolved);
			// The value now holds the class text and the path, ready for export to reproduce the
			// reference.
			return Result;
		}
	}
	// None, short or relative names and refusals read as the base reads them, into a whole scratch value
	// (the base stores through the resolvable setter); the value changes only when the read succeeds.
	FResolvableObjectPtr Scratch;
	// The base parses again from Buffer, so a rooted reference is read twice.
	Result = TBase::ImportText_Internal(Buffer, &Scratch, PortFlags, OwnerObject, ErrorText);
	// Only the object is taken from Scratch and stored through Set on the target value.
	if (Result)
	{
		((FResolvableObjectPtr*)Data)->Set(Scratch.Object);
	}
	return Result;
}

// Explicit instantiations so this file emits the template's members for both the object and the
// class base.
template class TResolvableProperty<FObjectProperty>;
template class TResolvableProperty<FClassProperty>;

// Soft references

FSoftObjectProperty::FSoftObjectProperty(FFieldVariant InOwner, const FName& InName, UClass* InClass)
	: FObjectPropertyBase(InOwner, InName, InClass)
{
	// Each element holds the whole soft pointer, both the path and the weak cache.
	ElementSize = (int32)sizeof(FSoftObjectPtr);
}

int32 FSoftObjectProperty::GetMinAlignment() const
{
	return (int32)alignof(FSoftObjectPtr);
}

FString FSoftObjectProperty::GetCPPType(FString*, uint32) const
{
	return FString::Printf(TEXT("TSoftObjectPtr<%s>"), *ClassNameCpp(PropertyClass));
}

UObject* FSoftObjectProperty::GetObjectPropertyValue(const void* PropertyValueAddress) const
{
	// Reading resolves through the cache or an in-memory lookup and may update the cache, but
	// never loads.
	return ((const FSoftObjectPtr*)PropertyValueAddress)->Get();
}

// Assigning an object sets both path and cache through FSoftObjectPtr's assignment.
void FSoftObjectProperty::SetObjectPropertyValue(void* PropertyValueAddress, UObject* Value) const
{
	*(FSoftObjectPtr*)PropertyValueAddress = Value;
}

void FSoftObjectProperty::SetPropertyValue(void* A, const FSoftObjectPtr& Value) const
{
	*(FSoftObjectPtr*)A = Value;
}

bool FSoftObjectProperty::Identical(const void* A, const void* B, uint32) const
{
	const FSoftObjectPtr& ValueA = *(const FSoftObjectPtr*)A;
	// Against no value, identical only when the soft pointer is null.
	return B ? ValueA == *(const FSoftObjectPtr*)B : ValueA.IsNull();
}

void FSoftObjectProperty::InitializeValueInternal(void* Dest) const
{
	ConstructValues<FSoftObjectPtr>(Dest, ArrayDim);
}

void FSoftObjectProperty::DestroyValueInternal(void* Dest) const
{
	DestroyValues<FSoftObjectPtr>(Dest, ArrayDim);
}

void FSoftObjectProperty::CopyValuesInternal(void* Dest, const void* Src, int32 Count) const
{
	CopyValues<FSoftObjectPtr>(Dest, Src, Count);
}

// Only the path is written; the cached object is not part of the text.
void FSoftObjectProperty::ExportText_Internal(FString& ValueStr, const void* PropertyValue, const void*, UObject*, int32 PortFlags, UObject*) const
{
	((const FSoftObjectPtr*)PropertyValue)->ToSoftObjectPath().ExportTextItem(ValueStr, PortFlags);
}

const TCHAR* FSoftObjectProperty::ImportText_Internal(const TCHAR* Buffer, void* Data, int32 PortFlags, UObject*, FOutputDevice* ErrorText) const
{
	FSoftObjectPath Path;
	const TCHAR* Cursor = Buffer;
	// Parses through a copy of Buffer so the returned cursor moves only on success; PPF_Delimited
	// is always passed to the reader.
	if (!Path.ImportTextItem(Cursor, PortFlags | PPF_Delimited))
	{
		Fail(ErrorText, TEXT("Invalid soft object path for property %s: %s"), *GetName(), Buffer);
		return nullptr;
	}
	*(FSoftObjectPtr*)Data = Path;
	// The cache is left for Get to fill on first use.
	return Cursor;
}

FSoftClassProperty::FSoftClassProperty(FFieldVariant InOwner, const FName& InName, UClass* InMetaClass)
	: FSoftObjectProperty(InOwner, InName, UClass::StaticClass())
	, MetaClass(InMetaClass ? InMetaClass : UObject::StaticClass())
{
}

FString FSoftClassProperty::GetCPPType(FString*, uint32) const
{
	// Unlike FClassProperty, a UObject meta class is still written as TSoftClassPtr<UObject>.
	return FString::Printf(TEXT("TSoftClassPtr<%s>"), *ClassNameCpp(MetaClass));
}

bool FSoftClassProperty::SameType(const FProperty* Other) const
{
	return FSoftObjectProperty::SameType(Other) && ((const FSoftClassProperty*)Other)->MetaClass == MetaClass;
}

void FSoftClassProperty::CopyTypeFrom(const FProperty* Source)
{
	FSoftObjectProperty::CopyTypeFrom(Source);
	MetaClass = ((const FSoftClassProperty*)Source)->MetaClass;
}

// Interfaces

FInterfaceProperty::FInterfaceProperty(FFieldVariant InOwner, const FName& InName, UClass* InInterfaceClass)
	: FProperty(InOwner, InName)
	, InterfaceClass(InInterfaceClass)
{
	ElementSize = (int32)sizeof(FScriptInterface);
}

int32 FInterfaceProperty::GetMinAlignment() const
{
	return (int32)alignof(FScriptInterface);
}

FString FInterfaceProperty::GetCPPType(FString*, uint32) const
{
	return FString::Printf(TEXT("TScriptInterface<I%s>"), InterfaceClass ? *InterfaceClass->GetName() : TEXT("Interface"));
}

bool FInterfaceProperty::Identical(const void* A, const void* B, uint32) const
{
	// Only the objects are compared; a null B stands for a null object.
	const UObject* ObjectA = ((const FScriptInterface*)A)->GetObject();
	const UObject* ObjectB = B ? ((const FScriptInterface*)B)->GetObject() : nullptr;
	return ObjectA == ObjectB;
}

bool FInterfaceProperty::SameType(const FProperty* Other) const
{
	return FProperty::SameType(Other) && ((const FInterfaceProperty*)Other)->InterfaceClass == InterfaceClass;
}

void FInterfaceProperty::VisitObjectReferences(void* Value, const TFunctionRef<void(UObject*& Reference)>& Visitor) const
{
	FScriptInterface* Interface = (FScriptInterface*)Value;
	// Only the object pointer is visited, and only when it is set.
	if (Interface->ObjectPointer)
	{
		Visitor(Interface->ObjectPointer);
	}
}

void FInterfaceProperty::InitializeValueInternal(void* Dest) const
{
	ConstructValues<FScriptInterface>(Dest, ArrayDim);
}

void FInterfaceProperty::CopyValuesInternal(void* Dest, const void* Src, int32 Count) const
{
	CopyValues<FScriptInterface>(Dest, Src, Count);
}

void FInterfaceProperty::ExportText_Internal(FString& ValueStr, const void* PropertyValue, const void*, UObject*, int32 PortFlags, UObject*) const
{
	const UObject* Object = ((const FScriptInterface*)PropertyValue)->GetObject();
	if (!Object)
	{
		ValueStr += TEXT("None");
		return;
	}
	AppendObjectReference(ValueStr, Object, PortFlags);
}

const TCHAR* FInterfaceProperty::ImportText_Internal(const TCHAR* Buffer, void* Data, int32 PortFlags, UObject*, FOutputDevice* ErrorText) const
{
	FString ClassPath;
	FString ObjectPath;
	// Unlike object properties, there is no relative lookup and the class text is ignored: the
	// path is searched globally, then loaded unless PPF_NoLoad is set.
	const TCHAR* Result = FObjectPropertyBase::ParseObjectPathText(Buffer, ClassPath, ObjectPath);
	if (!Result)
	{
		Fail(ErrorText, TEXT("Malformed object reference for property %s: %s"), *GetName(), Buffer);
		return nullptr;
	}
	FScriptInterface* Interface = (FScriptInterface*)Data;
	if (ObjectPath.IsEmpty() || ObjectPath.Equals(TEXT("None"), ESearchCase::IgnoreCase))
	{
		Interface->SetObject(nullptr);
		return Result;
	}
	UObject* Found = StaticFindObject(nullptr, nullptr, *ObjectPath);
	if (!Found && (PortFlags & PPF_NoLoad) == 0)
	{
		Found = StaticLoadObject(UObject::StaticClass(), nullptr, *ObjectPath, nullptr, LOAD_NoWarn | LOAD_Quiet);
	}
	// Redirectors are always followed here.
	Found = UObjectRedirector::Follow(Found);
	if (!Found)
	{
		// A missing object may be cleared under PortFlagMissingReferencesAsNull; a failed
		// interface check below always fails the value.
		if (ClearMissingReference(PortFlags, ErrorText, FString::Printf(TEXT("Cannot find object '%s'"), *ObjectPath), GetName()))
		{
			Interface->SetObject(nullptr);
			return Result;
		}
		Fail(ErrorText, TEXT("Cannot find object '%s' (property %s)"), *ObjectPath, *GetName());
		return nullptr;
	}
	// A null InterfaceClass accepts any object.
	if (InterfaceClass && !Found->GetClass()->ImplementsInterface(InterfaceClass))
	{
		Fail(ErrorText, TEXT("Object '%s' does not implement %s (property %s)"), *ObjectPath, *InterfaceClass->GetName(), *GetName());
		return nullptr;
	}
	Interface->SetObject(Found);
	return Result;
}

void FInterfaceProperty::CopyTypeFrom(const FProperty* Source)
{
	InterfaceClass = ((const FInterfaceProperty*)Source)->InterfaceClass;
}

// Delegates

namespace
{
	FString DelegateCppName(const UFunction* Signature, const TCHAR* Fallback)
	{
		if (!Signature)
		{
			return Fallback;
		}
		// Strips the signature suffix and adds an F prefix: "OnHit__DelegateSignature" gives
		// "FOnHit"; a null signature uses Fallback.
		FString Name = Signature->GetName();
		Name.RemoveFromEnd(TEXT("__DelegateSignature"));
		return FString(TEXT("F")) + Name;
	}

	// "Path.Function" -> object and function name.
	bool ParseDelegateText(const FString& Text, UObject*& OutObject, FName& OutFunction)
	{
		// Splits at the last dot so object paths that contain dots keep them:
		// "/Game/M.M:Actor.OnHit" gives object "/Game/M.M:Actor" and function "OnHit".
		const int32 Dot = Text.Find(TEXT("."), ESearchCase::CaseSensitive, ESearchDir::FromEnd);
		if (Dot == INDEX_NONE)
		{
			return false;
		}
		OutObject = StaticFindObject(nullptr, nullptr, *Text.Left(Dot));
		OutFunction = FName(*Text.RightChop(Dot + 1));
		// Finds objects in memory only, and a missing object fails; the function name is not
		// checked against the object.
		return OutObject != nullptr;
	}
}

template <typename TDelegate>
TDelegateValueProperty<TDelegate>::TDelegateValueProperty(FFieldVariant InOwner, const FName& InName, UFunction* InSignature)
	: FProperty(InOwner, InName)
	, SignatureFunction(InSignature)
{
	ElementSize = (int32)sizeof(TDelegate);
}

template <typename TDelegate>
int32 TDelegateValueProperty<TDelegate>::GetMinAlignment() const
{
	return (int32)alignof(TDelegate);
}

template <typename TDelegate>
bool TDelegateValueProperty<TDelegate>::SameType(const FProperty* Other) const
{
	// The signature functions must be the same object, compared by pointer.
	return FProperty::SameType(Other) && ((const TDelegateValueProperty*)Other)->SignatureFunction == SignatureFunction;
}

template <typename TDelegate>
void TDelegateValueProperty<TDelegate>::InitializeValueInternal(void* Dest) const
{
	ConstructValues<TDelegate>(Dest, ArrayDim);
}

template <typename TDelegate>
void TDelegateValueProperty<TDelegate>::DestroyValueInternal(void* Dest) const
{
	DestroyValues<TDelegate>(Dest, ArrayDim);
}

template <typename TDelegate>
void TDelegateValueProperty<TDelegate>::CopyValuesInternal(void* Dest, const void* Src, int32 Count) const
{
	CopyValues<TDelegate>(Dest, Src, Count);
}

template <typename TDelegate>
void TDelegateValueProperty<TDelegate>::CopyTypeFrom(const FProperty* Source)
{
	SignatureFunction = ((const TDelegateValueProperty*)Source)->SignatureFunction;
}

template class TDelegateValueProperty<FScriptDelegate>;
template class TDelegateValueProperty<FMulticastScriptDelegate>;

FString FDelegateProperty::GetCPPType(FString*, uint32) const
{
	return DelegateCppName(SignatureFunction, TEXT("FScriptDelegate"));
}

bool FDelegateProperty::Identical(const void* A, const void* B, uint32) const
{
	const FScriptDelegate& ValueA = *(const FScriptDelegate*)A;
	// Against no value, an unbound delegate counts as identical.
	return B ? ValueA == *(const FScriptDelegate*)B : !ValueA.IsBound();
}

void FDelegateProperty::ExportText_Internal(FString& ValueStr, const void* PropertyValue, const void*, UObject*, int32 PortFlags, UObject*) const
{
	const FString Text = ((const FScriptDelegate*)PropertyValue)->ToString();
	// None stays bare so it reads back as None rather than as a quoted path.
	if ((PortFlags & PPF_Delimited) && Text != TEXT("None"))
	{
		AppendQuoted(ValueStr, Text);
	}
	else
	{
		ValueStr += Text;
	}
}

const TCHAR* FDelegateProperty::ImportText_Internal(const TCHAR* Buffer, void* Data, int32 PortFlags, UObject*, FOutputDevice* ErrorText) const
{
	FString Text;
	// Failure leaves the delegate as it was.
	if (!ReadValueText(Buffer, Text, (PortFlags & PPF_Delimited) != 0))
	{
		Fail(ErrorText, TEXT("Malformed delegate value for property %s"), *GetName());
		return nullptr;
	}
	FScriptDelegate* Delegate = (FScriptDelegate*)Data;
	if (Text.IsEmpty() || Text.Equals(TEXT("None"), ESearchCase::IgnoreCase))
	{
		// Empty or None unbinds; Buffer has already been advanced past the value by ReadValueText.
		Delegate->Unbind();
		return Buffer;
	}
	UObject* Object = nullptr;
	FName Function;
	if (!ParseDelegateText(Text, Object, Function))
	{
		Fail(ErrorText, TEXT("Cannot resolve delegate '%s' (property %s)"), *Text, *GetName());
		return nullptr;
	}
	// Binds by name only; a function the object lacks shows up only as a no-op in ProcessDelegate.
	Delegate->BindUFunction(Object, Function);
	return Buffer;
}

FString FMulticastDelegateProperty::GetCPPType(FString*, uint32) const
{
	return DelegateCppName(SignatureFunction, TEXT("FMulticastScriptDelegate"));
}

bool FMulticastDelegateProperty::Identical(const void* A, const void* B, uint32) const
{
	const FMulticastScriptDelegate& ValueA = *(const FMulticastScriptDelegate*)A;
	// Against no value, identical only when the list is empty, so a list holding only dead
	// bindings differs from default even though it exports as "()".
	return B ? ValueA == *(const FMulticastScriptDelegate*)B : ValueA.GetInvocationList().Num() == 0;
}

void FMulticastDelegateProperty::ExportText_Internal(FString& ValueStr, const void* PropertyValue, const void*, UObject*, int32, UObject*) const
{
	const FMulticastScriptDelegate& Value = *(const FMulticastScriptDelegate*)PropertyValue;
	ValueStr += TEXT("(");
	bool bFirst = true;
	for (const FScriptDelegate& Delegate : Value.GetInvocationList())
	{
		// Unbound entries are skipped, so an export and import round trip drops them.
		if (!Delegate.IsBound())
		{
			continue;
		}
		if (!bFirst)
		{
			ValueStr += TEXT(",");
		}
		bFirst = false;
		// Each binding is always quoted, for example
		// ("/Game/M.M:Actor.OnHit","/Game/M.M:Other.OnEnd").
		AppendQuoted(ValueStr, Delegate.ToString());
	}
	ValueStr += TEXT(")");
}

const TCHAR* FMulticastDelegateProperty::ImportText_Internal(const TCHAR* Buffer, void* Data, int32, UObject*, FOutputDevice* ErrorText) const
{
	SkipWhitespace(Buffer);
	if (*Buffer != TEXT('('))
	{
		Fail(ErrorText, TEXT("Expected '(' in the value of %s"), *GetName());
		return nullptr;
	}
	++Buffer;
	// Built in a local and assigned only after the closing parenthesis, so any parse failure
	// leaves the stored value unchanged.
	FMulticastScriptDelegate Result;
	while (true)
	{
		SkipWhitespace(Buffer);
		// Accepts "()" and also a trailing comma, as in "(a,)", where the comma is consumed and
		// the next pass finds the parenthesis.
		if (*Buffer == TEXT(')'))
		{
			++Buffer;
			break;
		}
		FString Text;
		if (!ReadValueText(Buffer, Text, true))
		{
			Fail(ErrorText, TEXT("Malformed delegate in the value of %s"), *GetName());
			return nullptr;
		}
		UObject* Object = nullptr;
		FName Function;
		if (!ParseDelegateText(Text, Object, Function))
		{
			Fail(ErrorText, TEXT("Cannot resolve delegate '%s' (property %s)"), *Text, *GetName());
			return nullptr;
		}
		FScriptDelegate Delegate;
		Delegate.BindUFunction(Object, Function);
		Result.Add(Delegate);
		SkipWhitespace(Buffer);
		// After each binding only a comma or the closing parenthesis may follow.
		if (*Buffer == TEXT(','))
		{
			++Buffer;
		}
		else if (*Buffer != TEXT(')'))
		{
			Fail(ErrorText, TEXT("Expected ',' or ')' in the value of %s"), *GetName());
			return nullptr;
		}
	}
	*(FMulticastScriptDelegate*)Data = Result;
	// Returns the position just past the closing parenthesis.
	return Buffer;
}

void FObjectPropertyBase::AddReferencedObjects(FReferenceCollector& Collector)
{
	// Reports the class this property references to the reference collector.
	Collector.AddReferencedObject(PropertyClass);
}

void FClassProperty::AddReferencedObjects(FReferenceCollector& Collector)
{
	FObjectProperty::AddReferencedObjects(Collector);
	// The meta class is reported in addition to the property class.
	Collector.AddReferencedObject(MetaClass);
}

void FSoftClassProperty::AddReferencedObjects(FReferenceCollector& Collector)
{
	FSoftObjectProperty::AddReferencedObjects(Collector);
	// The meta class is reported in addition to what the soft object base reports.
	Collector.AddReferencedObject(MetaClass);
}

void FInterfaceProperty::AddReferencedObjects(FReferenceCollector& Collector)
{
	// Reports the interface class to the reference collector.
	Collector.AddReferencedObject(InterfaceClass);
}
