#include "UObject/ObjectText.h"

#include "Misc/FeedbackContext.h"
#include "Misc/PackageName.h"
#include "ObjectWorldPrivate.h"
#include "PropertyTextUtils.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

#include <cstring>
#include <type_traits>

using namespace PropertyTextUtils;
using namespace UE::CoreUObject::Private;

namespace
{
	struct FFlagName
	{
		EObjectFlags Flag;
		const TCHAR* Name;
	};

	// Flags a package file keeps, with their names in the Flags="..." attribute.
	const FFlagName SavedFlags[] = {
		{RF_Public, TEXT("Public")},
		{RF_Standalone, TEXT("Standalone")},
		{RF_ClassDefaultObject, TEXT("ClassDefaultObject")},
		{RF_Transactional, TEXT("Transactional")},
		{RF_ArchetypeObject, TEXT("ArchetypeObject")},
		{RF_DefaultSubObject, TEXT("DefaultSubObject")},
		{RF_TextExportTransient, TEXT("TextExportTransient")},
		{RF_InheritableComponentTemplate, TEXT("InheritableComponentTemplate")},
		{RF_DuplicateTransient, TEXT("DuplicateTransient")},
	};

	FString FlagsToString(EObjectFlags Flags)
	{
		FString Result;
		for (const FFlagName& Entry : SavedFlags)
		{
			if (Flags & Entry.Flag)
			{
				if (!Result.IsEmpty())
				{
					Result += TEXT("|");
				}
				Result += Entry.Name;
			}
		}
		return Result;
	}

	/** The flags named in a Flags="A|B" attribute, names matched ignoring case; unknown names count for nothing. */
	EObjectFlags FlagsFromString(const FString& Text)
	{
		EObjectFlags Result = RF_NoFlags;
		const TCHAR* Cursor = *Text;
		const TCHAR* const End = Cursor + Text.Len();
		while (Cursor < End)
		{
			const TCHAR* NameBegin = Cursor;
			while (Cursor < End && *Cursor != TEXT('|'))
			{
				++Cursor;
			}
			const TCHAR* NameEnd = Cursor;
			++Cursor;
			while (NameBegin < NameEnd && FChar::IsWhitespace(*NameBegin))
			{
				++NameBegin;
			}
			while (NameEnd > NameBegin && FChar::IsWhitespace(NameEnd[-1]))
			{
				--NameEnd;
			}
			const int32 Length = int32(NameEnd - NameBegin);
			for (const FFlagName& Entry : SavedFlags)
			{
				if (FCString::Strlen(Entry.Name) == Length && FCString::Strnicmp(NameBegin, Entry.Name, Length) == 0)
				{
					Result |= Entry.Flag;
				}
			}
		}
		return Result;
	}

	bool ShouldExportObject(const UObject* Object, const FObjectTextExportOptions& Options)
	{
		if (Object->IsGarbage() || Object->IsA(UField::StaticClass()) || Object->HasAnyFlags(RF_ClassDefaultObject))
		{
			return false;
		}
		return !(Options.bSkipTransient && Object->HasAnyFlags(RF_Transient | RF_TextExportTransient));
	}

	struct FRecord
	{
		FString ClassPath;
		FString Name;
		/** The Flags attribute, read once. */
		EObjectFlags Flags = RF_NoFlags;
		bool bHasFlags = false;
		TArray<FString> PropertyLines;
		TArray<FString> CustomLines;
		TArray<TSharedPtr<FRecord>> Children;
		/** The lines of later blocks that opened this object again without a Class; their lines are read into this record. */
		TArray<int32> ReopenedAtLines;
		UClass* Class = nullptr;
		UObject* Object = nullptr;
	};

	/** The text of [Begin, End) without surrounding white space. */
	FString MakeTrimmedLine(const TCHAR* Begin, const TCHAR* End)
	{
		while (Begin < End && FChar::IsWhitespace(*Begin))
		{
			++Begin;
		}
		while (End > Begin && FChar::IsWhitespace(End[-1]))
		{
			--End;
		}
		return FString(int32(End - Begin), Begin);
	}

	bool StartsWithWord(const FString& Line, const TCHAR* Word)
	{
		const int32 Length = FCString::Strlen(Word);
		return Line.StartsWith(Word, ESearchCase::IgnoreCase) && (Line.Len() == Length || Line[Length] == TEXT(' ') || Line[Length] == TEXT('\t'));
	}

	/**
	 * A line of UTF-8 text, trimmed: blanks are cut before the conversion, then any wider white
	 * space the conversion reveals, so the line equals the trimmed line of the converted text.
	 */
	FString MakeTrimmedLine(const ANSICHAR* Begin, const ANSICHAR* End)
	{
		while (Begin < End && FChar::IsWhitespace(TCHAR(uint8(*Begin))) && uint8(*Begin) < 0x80)
		{
			++Begin;
		}
		while (End > Begin && uint8(End[-1]) < 0x80 && FChar::IsWhitespace(TCHAR(End[-1])))
		{
			--End;
		}
		FString Line(int32(End - Begin), Begin);
		if (Line.Len() > 0 && (FChar::IsWhitespace(Line[0]) || FChar::IsWhitespace(Line[Line.Len() - 1])))
		{
			Line.TrimStartAndEndInline();
		}
		return Line;
	}

	const TCHAR* FindLineEnd(const TCHAR* Begin, const TCHAR* End)
	{
		while (Begin < End && *Begin != TEXT('\n'))
		{
			++Begin;
		}
		return Begin;
	}

	const ANSICHAR* FindLineEnd(const ANSICHAR* Begin, const ANSICHAR* End)
	{
		const void* Found = std::memchr(Begin, '\n', size_t(End - Begin));
		return Found ? static_cast<const ANSICHAR*>(Found) : End;
	}

	/**
	 * A "CustomProperties <record>" line, told from the raw text so that the record (most of a
	 * package's text) is copied once, from after its keyword. OutRest is where the record starts.
	 * Lines this does not recognise (other spacing, say) take the general path, which reads them the same.
	 */
	template <typename CharType>
	bool IsCustomPropertiesLine(const CharType* Begin, const CharType* End, const CharType*& OutRest)
	{
		static constexpr char Word[] = "customproperties";
		constexpr int32 WordLength = int32(sizeof(Word)) - 1;
		while (Begin < End && (*Begin == CharType(' ') || *Begin == CharType('\t')))
		{
			++Begin;
		}
		if (End - Begin <= WordLength)
		{
			return false;
		}
		for (int32 Index = 0; Index < WordLength; ++Index)
		{
			const uint32 Ch = uint32(std::make_unsigned_t<CharType>(Begin[Index]));
			if (UE::Core::Private::ToLowerCodeUnit(Ch) != uint32(Word[Index]))
			{
				return false;
			}
		}
		if (Begin[WordLength] != CharType(' ') && Begin[WordLength] != CharType('\t'))
		{
			return false;
		}
		OutRest = Begin + WordLength;
		return true;
	}

	/** A trimmed line whose first character cannot start a keyword line (Begin, End, CustomProperties, a ';' comment). */
	bool CannotBeKeywordLine(const FString& Line)
	{
		switch (Line[0])
		{
		case TEXT('B'): case TEXT('b'): case TEXT('E'): case TEXT('e'): case TEXT('C'): case TEXT('c'): case TEXT(';'):
			return false;
		default:
			return true;
		}
	}

	/** A line as a message quotes it: long lines are cut. */
	FString ShownLine(const FString& Line)
	{
		constexpr int32 Shown = 80;
		return Line.Len() <= Shown ? Line : Line.Left(Shown) + TEXT("...");
	}

	/**
	 * Blocks at the top level that are not objects. The asset registry tags are read from the file
	 * without loading it and written again from the assets; any other kind is nothing this text
	 * form holds, and is skipped whole (with the blocks inside it) and named.
	 */
	class FOtherBlocks
	{
	public:
		FOtherBlocks(FOutputDevice* InWarn, int32 InFirstLineNumber)
			: Warn(InWarn)
			, FirstLineNumber(InFirstLineNumber)
		{
		}

		bool IsInside() const { return Depth > 0; }

		/** A top-level "Begin ..." line that opens no object: true when it opens a block skipped from here on. */
		bool Open(const FString& Line, int32 LineIndex)
		{
			if (StartsWithWord(Line, TEXT("Begin AssetRegistryTags")))
			{
				// Tags are "Key=Value" lines: the first End line closes the block, whatever it says.
				Depth = 1;
				bTags = true;
				return true;
			}
			if (StartsWithWord(Line, TEXT("Begin Package")))
			{
				// A second package's header inside this one (a file written twice): its objects load as this package's.
				Tell(FString::Printf(TEXT("line %d: \"%s\" inside the package is not kept"), FirstLineNumber + LineIndex, *ShownLine(Line)));
				return false;
			}
			Depth = 1;
			bTags = false;
			OpenedAt = LineIndex;
			OpeningLine = Line;
			return true;
		}

		/** A line inside the skipped block. */
		void Skip(const FString& Line, int32 LineIndex)
		{
			if (bTags)
			{
				Depth = StartsWithWord(Line, TEXT("End")) ? 0 : Depth;
			}
			else if (StartsWithWord(Line, TEXT("Begin")))
			{
				++Depth;
			}
			else if (StartsWithWord(Line, TEXT("End")) && --Depth == 0)
			{
				Tell(FString::Printf(TEXT("lines %d-%d: a block \"%s\" is not objects; it is not kept"), FirstLineNumber + OpenedAt, FirstLineNumber + LineIndex, *ShownLine(OpeningLine)));
			}
		}

		/** The text ended: a block still open is lost with everything after its first line. */
		void Finish()
		{
			if (Depth > 0 && !bTags)
			{
				Tell(FString::Printf(TEXT("line %d: a block \"%s\" is not objects and never ends; it and the text after it are not kept"), FirstLineNumber + OpenedAt,
					*ShownLine(OpeningLine)));
			}
		}

		void Tell(const FString& Message) const
		{
			if (Warn)
			{
				Warn->Logf(ELogVerbosity::Warning, TEXT("%s"), *Message);
			}
		}

	private:
		FOutputDevice* Warn;
		int32 FirstLineNumber;
		int32 Depth = 0;
		/** The open block is the asset registry tags, which are not named. */
		bool bTags = false;
		int32 OpenedAt = 0;
		FString OpeningLine;
	};

	/** The records of the text [TextBegin, TextEnd), UTF-16 or UTF-8; what the text holds besides objects is told to Warn. */
	template <typename CharType>
	bool ParseRecords(const CharType* const TextBegin, const CharType* const TextEnd, TArray<TSharedPtr<FRecord>>& OutTopLevel, FString& OutError, FOutputDevice* Warn, int32 FirstLineNumber)
	{
		TArray<FRecord*> Stack;
		FOtherBlocks OtherBlocks(Warn, FirstLineNumber);
		// Each line is copied once, trimmed, straight from the text: a package holds hundreds of thousands.
		const CharType* NextLine = TextBegin;
		for (int32 LineIndex = 0; NextLine != nullptr; ++LineIndex)
		{
			const CharType* LineBegin = NextLine;
			const CharType* LineEnd = FindLineEnd(LineBegin, TextEnd);
			NextLine = LineEnd < TextEnd ? LineEnd + 1 : nullptr;
			const CharType* Record = nullptr;
			const bool bInOtherBlock = OtherBlocks.IsInside();
			if (!bInOtherBlock && Stack.Num() > 0 && IsCustomPropertiesLine(LineBegin, LineEnd, Record))
			{
				Stack.Last()->CustomLines.Add(MakeTrimmedLine(Record, LineEnd));
				continue;
			}
			FString Line = MakeTrimmedLine(LineBegin, LineEnd);
			if (Line.IsEmpty())
			{
				continue;
			}
			if (Line[0] == TEXT(';'))
			{
				OtherBlocks.Tell(FString::Printf(TEXT("line %d: the comment \"%s\" is not kept"), FirstLineNumber + LineIndex, *ShownLine(Line)));
				continue;
			}
			if (!bInOtherBlock && Stack.Num() > 0 && CannotBeKeywordLine(Line))
			{
				Stack.Last()->PropertyLines.Add(MoveTemp(Line));
				continue;
			}
			if (bInOtherBlock)
			{
				OtherBlocks.Skip(Line, LineIndex);
				continue;
			}
			if (Stack.Num() == 0 && StartsWithWord(Line, TEXT("Begin")) && !StartsWithWord(Line, TEXT("Begin Object")) && OtherBlocks.Open(Line, LineIndex))
			{
				continue;
			}
			if (StartsWithWord(Line, TEXT("Begin Object")) || Line.StartsWith(TEXT("Begin Object "), ESearchCase::IgnoreCase))
			{
				// The records form a tree that later steps walk level by level: its depth is bounded here.
				if (Stack.Num() >= ObjectText::MaxObjectNesting)
				{
					OutError = FString::Printf(TEXT("Line %d: objects nested deeper than %d levels"), FirstLineNumber + LineIndex, ObjectText::MaxObjectNesting);
					return false;
				}
				FString Name;
				if (!ObjectText::ParseAttribute(Line, TEXT("Name"), Name) || Name.IsEmpty())
				{
					OutError = FString::Printf(TEXT("Line %d: Begin Object without Name"), FirstLineNumber + LineIndex);
					return false;
				}
				FString ClassPath;
				const bool bHasClass = ObjectText::ParseAttribute(Line, TEXT("Class"), ClassPath);
				TArray<TSharedPtr<FRecord>>& Siblings = Stack.Num() > 0 ? Stack.Last()->Children : OutTopLevel;
				FRecord* Record = nullptr;
				if (!bHasClass)
				{
					// Second declaration of an object declared earlier in the same scope (engine clipboard form).
					for (const TSharedPtr<FRecord>& Sibling : Siblings)
					{
						if (Sibling->Name.Equals(Name, ESearchCase::IgnoreCase))
						{
							Record = Sibling.Get();
						}
					}
					if (!Record)
					{
						OutError = FString::Printf(TEXT("Line %d: Begin Object %s has no Class"), FirstLineNumber + LineIndex, *Name);
						return false;
					}
					Record->ReopenedAtLines.Add(FirstLineNumber + LineIndex);
				}
				else
				{
					TSharedPtr<FRecord> NewRecord = MakeShared<FRecord>();
					NewRecord->ClassPath = ClassPath;
					NewRecord->Name = Name;
					FString Flags;
					NewRecord->bHasFlags = ObjectText::ParseAttribute(Line, TEXT("Flags"), Flags);
					NewRecord->Flags = NewRecord->bHasFlags ? FlagsFromString(Flags) : RF_NoFlags;
					Siblings.Add(NewRecord);
					Record = NewRecord.Get();
				}
				Stack.Add(Record);
				continue;
			}
			if (StartsWithWord(Line, TEXT("End Object")) || Line.Equals(TEXT("End Object"), ESearchCase::IgnoreCase))
			{
				if (Stack.Num() == 0)
				{
					OutError = FString::Printf(TEXT("Line %d: End Object without Begin Object"), FirstLineNumber + LineIndex);
					return false;
				}
				Stack.Pop();
				continue;
			}
			if (Stack.Num() == 0)
			{
				if (StartsWithWord(Line, TEXT("Begin")))
				{
					continue;
				}
				if (StartsWithWord(Line, TEXT("End")))
				{
					OtherBlocks.Tell(FString::Printf(TEXT("line %d: \"%s\" ends no block; it is not kept"), FirstLineNumber + LineIndex, *ShownLine(Line)));
					continue;
				}
				OutError = FString::Printf(TEXT("Line %d: text outside Begin Object: %s"), FirstLineNumber + LineIndex, *Line);
				return false;
			}
			if (StartsWithWord(Line, TEXT("CustomProperties")))
			{
				const TCHAR* Rest = *Line + FCString::Strlen(TEXT("CustomProperties"));
				while (FChar::IsWhitespace(*Rest))
				{
					++Rest;
				}
				Stack.Last()->CustomLines.Emplace(int32(*Line + Line.Len() - Rest), Rest);
			}
			else
			{
				Stack.Last()->PropertyLines.Add(MoveTemp(Line));
			}
		}
		if (Stack.Num() > 0)
		{
			OutError = FString::Printf(TEXT("Missing End Object for %s"), *Stack.Last()->Name);
			return false;
		}
		OtherBlocks.Finish();
		return true;
	}

	bool ParseRecords(const FString& Text, TArray<TSharedPtr<FRecord>>& OutTopLevel, FString& OutError, FOutputDevice* Warn = nullptr, int32 FirstLineNumber = 1)
	{
		return ParseRecords(*Text, *Text + Text.Len(), OutTopLevel, OutError, Warn, FirstLineNumber);
	}

	UClass* ResolveClass(const FString& ClassPath)
	{
		FString Path = ClassPath.TrimQuotes();
		if (Path.Contains(TEXT("/")))
		{
			if (UClass* Found = (UClass*)StaticFindObject(UClass::StaticClass(), nullptr, *Path))
			{
				return Found;
			}
			// A class another package defines (a Blueprint's): that package loads first, as the linker
			// loads an import before the exports that need it. One already loading (a cycle) has its
			// Blueprint's class standing in by path, so the search above finds it.
			return Path.StartsWith(TEXT("/Script/")) ? nullptr : (UClass*)StaticLoadObject(UClass::StaticClass(), nullptr, *Path, nullptr, LOAD_NoWarn | LOAD_Quiet);
		}
		return (UClass*)StaticFindFirstObject(UClass::StaticClass(), *Path, EFindFirstObjectOptions::NativeFirst);
	}

	/** The classes an import has resolved by path: a package's thousands of nodes name a few classes. */
	using FResolvedClasses = TMap<FString, UClass*>;

	/** The outers whose text is being imported on this thread, outermost first (a load reads the packages it refers to inside its own). */
	thread_local TArray<const UObject*> GOutersBeingImported;

	/** Notes an outer as being imported for as long as it lives. */
	struct FImportingOuterScope
	{
		explicit FImportingOuterScope(const UObject* Outer) { GOutersBeingImported.Add(Outer); }
		~FImportingOuterScope() { GOutersBeingImported.Pop(); }
	};

	/**
	 * Whether the class the path names is made by a package whose text is still being imported: a
	 * Blueprint's class exists only once its Blueprint is read, so an object of it in that package's
	 * own file, or in a file that package's load reads first, closes a loop.
	 */
	bool IsClassOfPackageBeingRead(const FString& ClassPath)
	{
		const UPackage* Package = ClassPath.StartsWith(TEXT("/")) ? FindPackage(nullptr, *FPackageName::ObjectPathToPackageName(ClassPath)) : nullptr;
		return Package && GOutersBeingImported.Contains(Package);
	}

	/** Whether the record's class is known and can be made; OutError says why not. */
	bool ResolveRecordClass(FRecord& Record, FString& OutError, FResolvedClasses& Resolved)
	{
		if (UClass** Known = Resolved.Find(Record.ClassPath))
		{
			Record.Class = *Known;
		}
		else
		{
			Record.Class = ResolveClass(Record.ClassPath);
			Resolved.Add(Record.ClassPath, Record.Class);
		}
		if (!Record.Class)
		{
			OutError = IsClassOfPackageBeingRead(Record.ClassPath)
				? FString::Printf(TEXT("Class %s (object %s) is made by a package that is still being read: the object closes a loop of references"), *Record.ClassPath, *Record.Name)
				: FString::Printf(TEXT("Unknown class %s (object %s)"), *Record.ClassPath, *Record.Name);
			return false;
		}
		if (Record.Class->HasAnyClassFlags(CLASS_Abstract))
		{
			OutError = FString::Printf(TEXT("Class %s is abstract (object %s)"), *Record.ClassPath, *Record.Name);
			return false;
		}
		return true;
	}

	/**
	 * Resolves the classes of the records and their inner records. With bSkipUnknown a record whose
	 * class cannot be made is removed with its inner records and logged, as the engine's loader turns
	 * a missing import into null and loads the rest; otherwise the first one fails the import.
	 */
	bool ResolveClasses(TArray<TSharedPtr<FRecord>>& Records, bool bSkipUnknown, FString& OutError, FResolvedClasses& Resolved, FOutputDevice* Warn)
	{
		for (int32 Index = 0; Index < Records.Num(); ++Index)
		{
			FRecord& Record = *Records[Index];
			FString Reason;
			if (!ResolveRecordClass(Record, Reason, Resolved))
			{
				if (!bSkipUnknown)
				{
					OutError = Reason;
					return false;
				}
				// Told to whoever loads: the object is gone from what the next save writes.
				if (Warn)
				{
					Warn->Logf(ELogVerbosity::Warning, TEXT("%s: the object is left out"), *Reason);
				}
				else
				{
					UE_LOG(LogUObject, Warning, TEXT("%s: the object is left out"), *Reason);
				}
				Records.RemoveAt(Index--);
				continue;
			}
			if (!ResolveClasses(Record.Children, bSkipUnknown, OutError, Resolved, Warn))
			{
				return false;
			}
		}
		return true;
	}

	/** A second record of a name its outer already holds from this same text, loaded under a fresh name. */
	struct FRenamedDuplicate
	{
		UObject* First = nullptr;
		UObject* Renamed = nullptr;
		/** The name the second record gives, as the text spells it. */
		FString Spelled;
	};

	/** What one import has made so far. */
	struct FImportState
	{
		TArray<FRecord*> Order;
		/** Every object a record of this text made or took over. */
		TSet<UObject*> Made;
		TArray<FRenamedDuplicate> Duplicates;
	};

	void CreateObjects(FRecord& Record, UObject* Outer, const FObjectTextImportOptions& Options, FImportState& State, TMap<FString, UObject*>* OutNameMap)
	{
		const FName RequestedName(*Record.Name);
		UObject* Existing = StaticFindObjectFast(nullptr, Outer, RequestedName);
		// Two records of one name in one outer (a package edited by hand or damaged): the engine
		// loads the second under a fresh name instead of reading both into one object.
		const bool bDuplicateRecord = Existing && State.Made.Contains(Existing);
		UObject* Object = nullptr;
		if (Existing && !bDuplicateRecord && Existing->GetClass() == Record.Class && (Existing->HasAnyFlags(RF_DefaultSubObject) || !Options.bMakeUniqueNames))
		{
			Object = Existing;
		}
		else
		{
			FName Name = RequestedName;
			if (Existing && (Options.bMakeUniqueNames || bDuplicateRecord))
			{
				Name = MakeUniqueObjectName(Outer, Record.Class, FName(*FName(*Record.Name).GetPlainNameString()));
			}
			EObjectFlags Flags = Options.ExtraFlags;
			if (Options.bApplyObjectFlags && Record.bHasFlags)
			{
				Flags |= Record.Flags;
			}
			FStaticConstructObjectParameters Params(Record.Class);
			Params.Outer = Outer;
			Params.Name = Name;
			Params.SetFlags = Flags;
			Object = StaticConstructObject_Internal(Params);
			if (Object && bDuplicateRecord)
			{
				State.Duplicates.Add({Existing, Object, Record.Name});
				// A paste gives every object a free name; a load keeps the file's names but this one.
				if (Options.Warn && !Options.bMakeUniqueNames)
				{
					Options.Warn->Logf(ELogVerbosity::Warning, TEXT("Two objects named %s in %s: the second is loaded as %s"), *Record.Name, *Outer->GetPathName(), *Object->GetName());
				}
			}
		}
		if (Object && Options.bApplyObjectFlags && Record.bHasFlags)
		{
			Object->SetFlags(Record.Flags | Options.ExtraFlags);
		}
		Record.Object = Object;
		if (!Object)
		{
			return;
		}
		State.Made.Add(Object);
		if (OutNameMap)
		{
			OutNameMap->Add(Record.Name, Object);
		}
		State.Order.Add(&Record);
		for (const TSharedPtr<FRecord>& Child : Record.Children)
		{
			CreateObjects(*Child, Object, Options, State, OutNameMap);
		}
	}

	/**
	 * A list of the outer's that names a duplicated name twice (a graph's nodes) meant both objects:
	 * its later mention of the name is the renamed one.
	 */
	void PointListsAtRenamedDuplicates(const TArray<FRenamedDuplicate>& Duplicates)
	{
		for (const FRenamedDuplicate& Duplicate : Duplicates)
		{
			UObject* Outer = Duplicate.Renamed->GetOuter();
			for (FProperty* Property = Outer->GetClass()->PropertyLink; Property; Property = Property->PropertyLinkNext)
			{
				const FArrayProperty* ArrayProperty = CastField<FArrayProperty>(Property);
				const FObjectPropertyBase* Inner = ArrayProperty ? CastField<FObjectPropertyBase>(ArrayProperty->Inner) : nullptr;
				if (!Inner)
				{
					continue;
				}
				FScriptArrayHelper Helper(ArrayProperty, ArrayProperty->ContainerPtrToValuePtr<void>(Outer));
				bool bSeenFirst = false;
				for (int32 Index = 0; Index < Helper.Num(); ++Index)
				{
					if (Inner->GetObjectPropertyValue(Helper.GetRawPtr(Index)) != Duplicate.First)
					{
						continue;
					}
					if (bSeenFirst)
					{
						Inner->SetObjectPropertyValue(Helper.GetRawPtr(Index), Duplicate.Renamed);
						break;
					}
					bSeenFirst = true;
				}
			}
		}
	}

	/** Whether Char ends an object path written in a value (or begins the path of an object inside it). */
	bool EndsObjectPath(TCHAR Char)
	{
		return Char == 0 || Char == TEXT('\'') || Char == TEXT('"') || Char == TEXT('.') || Char == TEXT(':') || Char == TEXT(',') || Char == TEXT(')') || FChar::IsWhitespace(Char);
	}

	/** Line with every path that is Path exactly (letter case counts) written as NewPath. */
	void RepointPath(FString& Line, const FString& Path, const FString& NewPath)
	{
		int32 From = 0;
		while ((From = Line.Find(Path, ESearchCase::CaseSensitive, ESearchDir::FromStart, From)) != INDEX_NONE)
		{
			if (EndsObjectPath(From + Path.Len() < Line.Len() ? Line[From + Path.Len()] : TCHAR(0)))
			{
				Line = Line.Left(From) + NewPath + Line.Mid(From + Path.Len());
				From += NewPath.Len();
			}
			else
			{
				From += Path.Len();
			}
		}
	}

	/**
	 * A path the text spells with a renamed duplicate's own name, told from the first's by its letter
	 * case, means the duplicate (a slot's content, a list entry): the records' lines are pointed at
	 * its new name before they are read. Where both spell the name alike the text cannot tell them apart.
	 */
	void PointPathsAtRenamedDuplicates(const TArray<FRenamedDuplicate>& Duplicates, const TArray<FRecord*>& Records)
	{
		for (const FRenamedDuplicate& Duplicate : Duplicates)
		{
			if (Duplicate.Spelled.Equals(Duplicate.First->GetName(), ESearchCase::CaseSensitive))
			{
				continue;
			}
			const FString OuterPath = Duplicate.Renamed->GetOuter()->GetPathName();
			const FString NewPath = Duplicate.Renamed->GetPathName();
			const FString Spelled = OuterPath + NewPath.Mid(OuterPath.Len(), 1) + Duplicate.Spelled;
			for (FRecord* Record : Records)
			{
				for (TArray<FString>* Lines : {&Record->PropertyLines, &Record->CustomLines})
				{
					for (FString& Line : *Lines)
					{
						RepointPath(Line, Spelled, NewPath);
					}
				}
			}
		}
	}

	/** Record and every record inside it, outer first. */
	void CollectRecords(FRecord& Record, TArray<FRecord*>& Out)
	{
		Out.Add(&Record);
		for (const TSharedPtr<FRecord>& Child : Record.Children)
		{
			CollectRecords(*Child, Out);
		}
	}

	bool IsClassDefaultsRecord(const FRecord& Record)
	{
		return Record.bHasFlags && (Record.Flags & RF_ClassDefaultObject) != 0;
	}

	/** Imports a record's values into an existing object and into its same-named inner objects; creates nothing. */
	void ApplyRecordToExisting(const FRecord& Record, UObject* Target, const FObjectTextImportOptions& Options)
	{
		FObjectTextImportOptions Lenient = Options;
		Lenient.bLenient = true;
		ObjectText::ImportPropertyLines(Target, Record.PropertyLines, Lenient);
		// A record the object does not hold is named to whoever reads the text, as on any other object.
		FFeedbackContext CustomWarnings;
		for (const FString& CustomLine : Record.CustomLines)
		{
			Target->ImportCustomProperties(*CustomLine, &CustomWarnings);
		}
		if (Options.Warn)
		{
			for (const FString& Warning : CustomWarnings.GetLines())
			{
				Options.Warn->Logf(ELogVerbosity::Warning, TEXT("%s"), *Warning);
			}
		}
		for (const TSharedPtr<FRecord>& Child : Record.Children)
		{
			UObject* Inner = FObjectWorld::Get().FindInOuter(Target, FName(*Child->Name));
			if (Inner && Inner->GetClass() == ResolveClass(Child->ClassPath))
			{
				ApplyRecordToExisting(*Child, Inner, Options);
			}
		}
	}
}

namespace ObjectText
{
	bool ParseAttribute(const FString& Line, const TCHAR* Key, FString& OutValue)
	{
		// The first "Key=" (any letter case) at the start of the line or after a blank.
		const int32 KeyLength = FCString::Strlen(Key);
		const TCHAR* const Text = *Line;
		const int32 Length = Line.Len();
		for (int32 Found = 0; Found + KeyLength < Length; ++Found)
		{
			if ((Found > 0 && Text[Found - 1] != TEXT(' ') && Text[Found - 1] != TEXT('\t')) || Text[Found + KeyLength] != TEXT('=') || FCString::Strnicmp(Text + Found, Key, KeyLength) != 0)
			{
				continue;
			}
			const TCHAR* Cursor = Text + Found + KeyLength + 1;
			if (*Cursor == TEXT('"'))
			{
				// As the engine's text import reads it: up to the next quote, with no escapes, so a name
				// written as it is (Name="fBack\s") reads back as written.
				const TCHAR* const Start = ++Cursor;
				while (*Cursor && *Cursor != TEXT('"'))
				{
					++Cursor;
				}
				if (*Cursor != TEXT('"'))
				{
					return false;
				}
				OutValue = FString((int32)(Cursor - Start), Start);
				return true;
			}
			const TCHAR* Start = Cursor;
			while (*Cursor && *Cursor != TEXT(' ') && *Cursor != TEXT('\t'))
			{
				++Cursor;
			}
			OutValue = FString((int32)(Cursor - Start), Start);
			return true;
		}
		return false;
	}

	/**
	 * A reference to one of the object's own inner objects equals the archetype's reference to its
	 * same-named inner: instancing gave the object its own copy, nothing was edited.
	 */
	static bool IsInstancedCopyOfDefault(const FProperty* Property, const void* Value, const void* Default, const UObject* Object, const UObject* Archetype)
	{
		const FObjectPropertyBase* ObjectProperty = CastField<FObjectPropertyBase>(Property);
		if (!ObjectProperty || !Default || !Archetype)
		{
			return false;
		}
		const UObject* Own = ObjectProperty->GetObjectPropertyValue(Value);
		const UObject* Inherited = ObjectProperty->GetObjectPropertyValue(Default);
		return Own && Inherited && Own->GetOuter() == Object && Inherited->GetOuter() == Archetype && Own->GetFName() == Inherited->GetFName() && Own->GetClass() == Inherited->GetClass();
	}

	void ExportProperties(const UObject* Object, FString& Out, const FObjectTextExportOptions& Options, int32 Indent)
	{
		const FString Pad = FString::ChrN(Indent * Options.IndentWidth, TEXT(' '));
		UObject* Archetype = Object->GetArchetype();
		UObject* MutableObject = const_cast<UObject*>(Object);
		for (FProperty* Property = Object->GetClass()->PropertyLink; Property; Property = Property->PropertyLinkNext)
		{
			if (!Property->ShouldPort(Options.PortFlags) || Property->HasAnyPropertyFlags(CPF_Deprecated))
			{
				continue;
			}
			UStruct* Owner = Property->GetOwnerStruct();
			const bool bArchetypeHasIt = Archetype && Owner && Archetype->GetClass()->IsChildOf(Owner);
			for (int32 Index = 0; Index < Property->ArrayDim; ++Index)
			{
				const void* Value = Property->ContainerPtrToValuePtr<void>(Object, Index);
				const void* Default = bArchetypeHasIt ? Property->ContainerPtrToValuePtr<void>(Archetype, Index) : nullptr;
				// A property the archetype lacks (a Blueprint variable on its class's defaults) has no
				// default to leave out against: a false or zero set there is kept like any other value.
				const bool bNewInThisClass = Archetype && !bArchetypeHasIt;
				if (!bNewInThisClass && (Property->Identical(Value, Default, Options.PortFlags) || IsInstancedCopyOfDefault(Property, Value, Default, Object, Archetype)))
				{
					continue;
				}
				// Written straight into Out: a package is one text of many megabytes, built once.
				Out += Pad;
				AppendPropertyName(Out, Property->GetName());
				if (Property->ArrayDim > 1)
				{
					Out += FString::Printf(TEXT("(%d)"), Index);
				}
				Out += TEXT("=");
				Property->ExportTextItem_Direct(Out, Value, Default, MutableObject, Options.PortFlags | PPF_Delimited | (Options.bRoundTripNumbers ? PortFlagRoundTripNumbers : 0));
				Out += Options.LineTerminator;
			}
		}
	}

	void ExportObject(const UObject* Object, FString& Out, const FObjectTextExportOptions& Options, int32 Indent)
	{
		if (!Object)
		{
			return;
		}
		const FString Pad = FString::ChrN(Indent * Options.IndentWidth, TEXT(' '));
		Out += Pad + TEXT("Begin Object Class=") + Object->GetClass()->GetPathName() + TEXT(" Name=\"") + Object->GetName() + TEXT("\"");
		if (Options.bWriteObjectFlags)
		{
			const FString Flags = FlagsToString(Object->GetFlags());
			if (!Flags.IsEmpty())
			{
				Out += TEXT(" Flags=\"") + Flags + TEXT("\"");
			}
		}
		if (Options.bWriteExportPath)
		{
			Out += TEXT(" ExportPath=\"") + FObjectPropertyBase::GetExportPath(Object).ReplaceQuotesWithEscapedQuotes() + TEXT("\"");
		}
		Out += Options.LineTerminator;
		if (Options.bIncludeInnerObjects)
		{
			TArray<UObject*> Inners;
			Object->GetInnerObjects(Inners);
			for (UObject* Inner : Inners)
			{
				if (ShouldExportObject(Inner, Options))
				{
					ExportObject(Inner, Out, Options, Indent + 1);
				}
			}
		}
		ExportProperties(Object, Out, Options, Indent + 1);
		const int32 BeforeCustom = Out.Len();
		const_cast<UObject*>(Object)->ExportCustomProperties(Out, (uint32)((Indent + 1) * Options.IndentWidth), Options.CustomRecordForm);
		if (Out.Len() > BeforeCustom && Out[Out.Len() - 1] != TEXT('\n'))
		{
			Out += Options.LineTerminator;
		}
		Out += Pad;
		Out += TEXT("End Object");
		Out += Options.LineTerminator;
		if (Options.Sink)
		{
			Options.Sink->ObjectWritten(Out);
		}
	}

	bool ImportPropertyLine(UObject* Object, const FString& Line, int32 PortFlags, FOutputDevice* Warn, FString* OutError)
	{
		auto Refuse = [OutError, Warn](const FString& Message) {
			if (OutError)
			{
				*OutError = Message;
			}
			if (Warn)
			{
				Warn->Logf(ELogVerbosity::Warning, TEXT("%s"), *Message);
			}
			return false;
		};
		const TCHAR* Cursor = *Line;
		FString Name;
		if (!ReadPropertyName(Cursor, Name))
		{
			return Refuse(FString::Printf(TEXT("Not a property line: %s"), *Line));
		}
		int32 Index = INDEX_NONE;
		if (*Cursor == TEXT('(') || *Cursor == TEXT('['))
		{
			const TCHAR Close = *Cursor == TEXT('(') ? TEXT(')') : TEXT(']');
			++Cursor;
			FString Digits;
			while (FChar::IsDigit(*Cursor))
			{
				Digits.AppendChar(*Cursor++);
			}
			if (Digits.IsEmpty() || *Cursor != Close)
			{
				return Refuse(FString::Printf(TEXT("Malformed index in: %s"), *Line));
			}
			++Cursor;
			Index = FCString::Atoi(*Digits);
		}
		SkipWhitespace(Cursor);
		if (*Cursor != TEXT('='))
		{
			return Refuse(FString::Printf(TEXT("Expected '=' in: %s"), *Line));
		}
		++Cursor;
		FProperty* Property = Object->GetClass()->FindPropertyByName(FName(*Name));
		if (!Property)
		{
			return Refuse(FString::Printf(TEXT("%s has no property %s"), *Object->GetClass()->GetName(), *Name));
		}
		FFeedbackContext Reasons;
		const TCHAR* Result = nullptr;
		if (Index != INDEX_NONE && Property->ArrayDim == 1)
		{
			FArrayProperty* ArrayProperty = CastField<FArrayProperty>(Property);
			if (!ArrayProperty)
			{
				return Refuse(FString::Printf(TEXT("Property %s is not an array"), *Name));
			}
			FScriptArrayHelper Helper(ArrayProperty, ArrayProperty->ContainerPtrToValuePtr<void>(Object));
			if (Index >= Helper.Num())
			{
				Helper.Resize(Index + 1);
			}
			Result = ArrayProperty->Inner->ImportText_Direct(Cursor, Helper.GetRawPtr(Index), Object, PortFlags | PPF_Delimited, &Reasons);
		}
		else
		{
			const int32 Element = Index == INDEX_NONE ? 0 : Index;
			if (Element >= Property->ArrayDim)
			{
				return Refuse(FString::Printf(TEXT("Index %d is out of range for %s"), Element, *Name));
			}
			Result = Property->ImportText_Direct(Cursor, Property->ContainerPtrToValuePtr<void>(Object, Element), Object, PortFlags | PPF_Delimited, &Reasons);
		}
		if (!Result)
		{
			const FString Reason = Reasons.GetLines().Num() > 0 ? Reasons.GetLines().Last() : FString(TEXT("invalid value"));
			return Refuse(FString::Printf(TEXT("Cannot import %s: %s"), *Name, *Reason));
		}
		SkipWhitespace(Result);
		if (*Result)
		{
			return Refuse(FString::Printf(TEXT("Unexpected text after the value of %s: %s"), *Name, Result));
		}
		if (Warn)
		{
			// A value read with a loss (a cleared missing reference) is reported, not silent.
			for (const FString& Reason : Reasons.Warnings)
			{
				Warn->Logf(ELogVerbosity::Warning, TEXT("%s: %s"), *Name, *Reason);
			}
		}
		return true;
	}

	/** The length of a property line's key (its name and any index), read in place. */
	static int32 KeyLength(const FString& Line)
	{
		int32 Length = 0;
		while (Length < Line.Len() && Line[Length] != TEXT('=') && Line[Length] != TEXT(' ') && Line[Length] != TEXT('\t'))
		{
			++Length;
		}
		return Length;
	}

	/** Whether two of the lines may give the same key: most objects have a handful of lines, compared without copies. */
	static bool MayRepeatKeys(const TArray<FString>& Lines)
	{
		constexpr int32 FewLines = 32;
		if (Lines.Num() > FewLines)
		{
			return true;
		}
		int32 Lengths[FewLines];
		for (int32 Index = 0; Index < Lines.Num(); ++Index)
		{
			Lengths[Index] = KeyLength(Lines[Index]);
			for (int32 Earlier = 0; Earlier < Index; ++Earlier)
			{
				if (Lengths[Earlier] == Lengths[Index] && FCString::Strnicmp(*Lines[Earlier], *Lines[Index], Lengths[Index]) == 0)
				{
					return true;
				}
			}
		}
		return false;
	}

	/**
	 * Tells Warn each key the lines give more than once (a name, with its index for an element): the
	 * last line's value is the one read, and the earlier ones are lost.
	 */
	static void ReportRepeatedKeys(const UObject* Object, const TArray<FString>& Lines, FOutputDevice& Warn)
	{
		if (!MayRepeatKeys(Lines))
		{
			return;
		}
		// Key (name and index, letter case ignored as names compare) to the values given, in order.
		TMap<FString, TArray<int32, TInlineAllocator<1>>> Given;
		bool bAnyRepeated = false;
		for (int32 Index = 0; Index < Lines.Num(); ++Index)
		{
			const TCHAR* Cursor = *Lines[Index];
			FString Key;
			if (!ReadPropertyName(Cursor, Key))
			{
				continue;
			}
			if (*Cursor == TEXT('(') || *Cursor == TEXT('['))
			{
				const TCHAR* const IndexBegin = Cursor;
				while (*Cursor && *Cursor != TEXT(')') && *Cursor != TEXT(']') && *Cursor != TEXT('='))
				{
					++Cursor;
				}
				Key += FString(int32(Cursor - IndexBegin), IndexBegin) + TEXT(")");
			}
			TArray<int32, TInlineAllocator<1>>& Where = Given.FindOrAdd(Key);
			Where.Add(Index);
			bAnyRepeated = bAnyRepeated || Where.Num() > 1;
		}
		if (!bAnyRepeated)
		{
			return;
		}
		const auto ValueOf = [&Lines](int32 Index)
		{
			const int32 Equals = Lines[Index].Find(TEXT("="), ESearchCase::CaseSensitive);
			return ShownLine(Lines[Index].Mid(Equals + 1).TrimStartAndEnd());
		};
		for (const TPair<FString, TArray<int32, TInlineAllocator<1>>>& Entry : Given)
		{
			const TArray<int32, TInlineAllocator<1>>& Where = Entry.Value;
			if (Where.Num() < 2)
			{
				continue;
			}
			TArray<FString> Values;
			for (const int32 Index : Where)
			{
				Values.Add(ValueOf(Index));
			}
			Warn.Logf(ELogVerbosity::Warning, TEXT("%s: %s"), *Object->GetPathName(), *DescribeRepeatedKey(Entry.Key, Values));
		}
	}

	FString DescribeRepeatedKey(const FString& Key, const TArray<FString>& Values)
	{
		const FString Times = Values.Num() == 2 ? FString(TEXT("twice")) : FString::Printf(TEXT("%d times"), Values.Num());
		const FString& Kept = Values.Last();
		if (!Values.ContainsByPredicate([&Kept](const FString& Value) { return !Value.Equals(Kept, ESearchCase::CaseSensitive); }))
		{
			return FString::Printf(TEXT("%s is given %s, each time as %s; it is kept once"), *Key, *Times, *Kept);
		}
		TArray<FString> Lost(Values);
		Lost.Pop();
		return FString::Printf(TEXT("%s is given %s: the %s value %s is kept, %s %s not"), *Key, *Times, Values.Num() == 2 ? TEXT("later") : TEXT("last"), *Kept,
			*FString::Join(Lost, TEXT(", ")), Lost.Num() == 1 ? TEXT("is") : TEXT("are"));
	}

	bool ImportPropertyLines(UObject* Object, const TArray<FString>& Lines, const FObjectTextImportOptions& Options, FString* OutError)
	{
		if (Options.Warn)
		{
			ReportRepeatedKeys(Object, Lines, *Options.Warn);
		}
		bool bAllImported = true;
		for (const FString& Line : Lines)
		{
			FString Error;
			if (!ImportPropertyLine(Object, Line, Options.PortFlags | (Options.bSkipUnknownClasses ? PropertyTextUtils::PortFlagMissingReferencesAsNull : 0), Options.Warn, &Error))
			{
				if (!Options.bLenient)
				{
					if (OutError && bAllImported)
					{
						*OutError = Error;
					}
					bAllImported = false;
				}
			}
		}
		return bAllImported;
	}

	bool ImportRecords(TArray<TSharedPtr<FRecord>>& TopLevel, UObject* Outer, const FObjectTextImportOptions& Options, TArray<UObject*>* OutTopLevelObjects, FString* OutError, TMap<FString, UObject*>* OutNameMap);

	/** A load's text opens an object again without a Class (a package never writes that form, a clipboard text does): named, as its lines join the first block's. */
	static void ReportReopenedRecords(const TArray<FRecord*>& Records, const FObjectTextImportOptions& Options)
	{
		if (Options.Warn == nullptr || Options.bMakeUniqueNames)
		{
			return;
		}
		for (const FRecord* Record : Records)
		{
			for (const int32 Line : Record->ReopenedAtLines)
			{
				Options.Warn->Logf(ELogVerbosity::Warning, TEXT("line %d: a second block of %s gives no Class; its lines are read into the first block of that name"), Line,
					*Record->Object->GetPathName());
			}
		}
	}

	/**
	 * Two records of one class's defaults (a package written twice, a bad merge) describe one object:
	 * the later record's lines join the first's, so a key both give is named with the value kept,
	 * and the second record is named.
	 */
	static void MergeRepeatedClassDefaults(TArray<TSharedPtr<FRecord>>& ClassDefaults, const UObject* Outer, const FObjectTextImportOptions& Options)
	{
		for (int32 Index = 0; Index < ClassDefaults.Num(); ++Index)
		{
			FRecord& First = *ClassDefaults[Index];
			for (int32 Later = Index + 1; Later < ClassDefaults.Num(); ++Later)
			{
				FRecord& Repeated = *ClassDefaults[Later];
				if (!Repeated.Name.Equals(First.Name, ESearchCase::IgnoreCase))
				{
					continue;
				}
				First.PropertyLines.Append(MoveTemp(Repeated.PropertyLines));
				First.CustomLines.Append(MoveTemp(Repeated.CustomLines));
				First.Children.Append(MoveTemp(Repeated.Children));
				ClassDefaults.RemoveAt(Later--);
				if (Options.Warn)
				{
					Options.Warn->Logf(ELogVerbosity::Warning, TEXT("Two objects named %s in %s: the second's values are read into the first"), *First.Name, *Outer->GetPathName());
				}
			}
		}
	}

	bool ImportObjects(const FString& Text, UObject* Outer, const FObjectTextImportOptions& Options, TArray<UObject*>* OutTopLevelObjects, FString* OutError, TMap<FString, UObject*>* OutNameMap)
	{
		FString Error;
		TArray<TSharedPtr<FRecord>> TopLevel;
		if (!ParseRecords(Text, TopLevel, Error, Options.Warn, Options.FirstLineNumber))
		{
			if (OutError)
			{
				*OutError = Error;
			}
			return false;
		}
		return ImportRecords(TopLevel, Outer, Options, OutTopLevelObjects, OutError, OutNameMap);
	}

	bool ImportObjectsFromUtf8(const ANSICHAR* Text, int32 Count, UObject* Outer, const FObjectTextImportOptions& Options, FString* OutError)
	{
		FString Error;
		TArray<TSharedPtr<FRecord>> TopLevel;
		if (!ParseRecords(Text, Text + FMath::Max(Count, 0), TopLevel, Error, Options.Warn, Options.FirstLineNumber))
		{
			if (OutError)
			{
				*OutError = Error;
			}
			return false;
		}
		return ImportRecords(TopLevel, Outer, Options, nullptr, OutError, nullptr);
	}

	bool ImportRecords(TArray<TSharedPtr<FRecord>>& TopLevel, UObject* Outer, const FObjectTextImportOptions& Options, TArray<UObject*>* OutTopLevelObjects, FString* OutError, TMap<FString, UObject*>* OutNameMap)
	{
		FString Error;
		const FImportingOuterScope Importing(Outer);
		// Class defaults are read once their class is built, which the other objects' PostLoad does.
		TArray<TSharedPtr<FRecord>> ClassDefaults;
		for (int32 Index = TopLevel.Num() - 1; Index >= 0; --Index)
		{
			if (IsClassDefaultsRecord(*TopLevel[Index]))
			{
				ClassDefaults.Insert(TopLevel[Index], 0);
				TopLevel.RemoveAt(Index);
			}
		}
		MergeRepeatedClassDefaults(ClassDefaults, Outer, Options);
		FResolvedClasses Resolved;
		if (!ResolveClasses(TopLevel, Options.bSkipUnknownClasses, Error, Resolved, Options.Warn))
		{
			if (OutError)
			{
				*OutError = Error;
			}
			return false;
		}
		FImportState State;
		for (const TSharedPtr<FRecord>& Record : TopLevel)
		{
			CreateObjects(*Record, Outer, Options, State, OutNameMap);
			if (Record->Object && OutTopLevelObjects)
			{
				OutTopLevelObjects->Add(Record->Object);
			}
		}
		const TArray<FRecord*>& Order = State.Order;
		if (State.Duplicates.Num() > 0)
		{
			TArray<FRecord*> Records = Order;
			for (const TSharedPtr<FRecord>& Record : ClassDefaults)
			{
				CollectRecords(*Record, Records);
			}
			PointPathsAtRenamedDuplicates(State.Duplicates, Records);
		}
		ReportReopenedRecords(Order, Options);
		bool bSuccess = true;
		for (FRecord* Record : Order)
		{
			FString LineError;
			if (!ImportPropertyLines(Record->Object, Record->PropertyLines, Options, &LineError) && bSuccess)
			{
				// The first value that could not be read, with the object it belongs to.
				Error = FString::Printf(TEXT("%s: %s"), *Record->Object->GetPathName(), *LineError);
				bSuccess = false;
			}
			FFeedbackContext CustomWarnings;
			for (const FString& CustomLine : Record->CustomLines)
			{
				Record->Object->ImportCustomProperties(*CustomLine, &CustomWarnings);
			}
			if (Options.Warn)
			{
				for (const FString& Warning : CustomWarnings.GetLines())
				{
					Options.Warn->Logf(ELogVerbosity::Warning, TEXT("%s"), *Warning);
				}
			}
			// The record's text is read: its room serves the objects the next records make.
			Record->PropertyLines.Empty();
			Record->CustomLines.Empty();
		}
		PointListsAtRenamedDuplicates(State.Duplicates);
		for (FRecord* Record : Order)
		{
			if (Options.bCallPostEditImport)
			{
				Record->Object->PostEditImport();
			}
			else
			{
				Record->Object->PostLoad();
			}
		}
		if (!Options.bCallPostEditImport)
		{
			FOutputDevice* const Warn = Options.Warn ? Options.Warn : GetImportWarningDevice();
			for (FRecord* Record : Order)
			{
				if (!Record->Object->IsGarbage())
				{
					Record->Object->PostLoadPackageText(Warn);
				}
			}
		}
		for (const TSharedPtr<FRecord>& Record : ClassDefaults)
		{
			UClass* Class = ResolveClass(Record->ClassPath);
			if (UObject* Defaults = Class ? Class->GetDefaultObject() : nullptr)
			{
				ApplyRecordToExisting(*Record, Defaults, Options);
			}
		}
		if (!bSuccess && OutError)
		{
			*OutError = Error;
		}
		return bSuccess;
	}

	bool ImportIntoExisting(const FString& Text, UObject* Target, const FObjectTextImportOptions& Options)
	{
		TArray<TSharedPtr<FRecord>> TopLevel;
		FString Error;
		if (!Target || !ParseRecords(Text, TopLevel, Error) || TopLevel.Num() == 0)
		{
			return false;
		}
		ApplyRecordToExisting(*TopLevel[0], Target, Options);
		return true;
	}
}
