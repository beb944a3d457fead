/*
 * Reads a package file's object text without creating objects. The bytes are first turned into
 * UTF-8. ParseText then walks the text line by line, collecting the top-level "Begin Object"
 * blocks with their direct property lines and the saved tag blocks. CollectPackagePaths then scans
 * the whole text for package paths under known roots and splits them into dependencies and soft
 * dependencies. ReadHead parses only a leading window, drops a possibly cut last line and records
 * in Out.Cut why the result may be partial; ReadWhole parses the full file up to the package size
 * limit; FileNamesPackage searches for one name at path boundaries.
 */
#include "PackageFileReader.h"

#include "Misc/PackageName.h"
#include "UObject/PackageFileText.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace PackageFileReader
{
	namespace
	{
		bool IsSpace(uint8 C)
		{
			// Newline is not included because lines are split on it before any trimming.
			return C == ' ' || C == '\t' || C == '\r';
		}

		bool IsPathChar(uint8 C)
		{
			// Bytes from 0x80 up count, so multi-byte UTF-8 names stay in one token; '.' and ':'
			// do not, so "/Game/A/B.B" yields the token "/Game/A/B".
			return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') || C == '_' || C == '/' || C == '-' || C >= 0x80;
		}

		bool IsPathStartDelimiter(uint8 C)
		{
			// A slash counts as a path start only after one of these bytes or at the start of the
			// text, so the slash in "a/b" is skipped.
			return C == '\'' || C == '"' || C == '=' || C == '(' || C == ',' || C == ' ' || C == '\t' || C == '\n';
		}

		bool StartsWith(const uint8* Begin, const uint8* End, const char* Prefix)
		{
			// Never reads at or past End; an empty Prefix matches, and only the prefix is checked,
			// not what follows it.
			for (; *Prefix; ++Prefix, ++Begin)
			{
				if (Begin >= End || *Begin != (uint8)*Prefix)
				{
					return false;
				}
			}
			return true;
		}

		FString MakeString(const uint8* Begin, const uint8* End)
		{
			// The length comes from the pointers, so the range needs no terminator.
			return FString((int32)(End - Begin), (const ANSICHAR*)Begin);
		}

		/** Removes surrounding quotes and the escapes of a quoted text value. */
		FString Unquote(const uint8* Begin, const uint8* End)
		{
			// Only a value that both starts and ends with a quote is unquoted; anything else is
			// returned unchanged.
			if (End - Begin >= 2 && *Begin == '"' && *(End - 1) == '"')
			{
				FString Result = MakeString(Begin + 1, End - 1);
				if (Result.Contains(TEXT("\\")))
				{
					FString Unescaped;
					Unescaped.Reserve(Result.Len());
					for (int32 Index = 0; Index < Result.Len(); ++Index)
					{
						TCHAR Ch = Result[Index];
						// After a backslash, n, t and r become control characters and any other
						// character is kept as is, so \" gives "; a final lone backslash is kept.
						if (Ch == TEXT('\\') && Index + 1 < Result.Len())
						{
							++Index;
							Ch = Result[Index];
							if (Ch == TEXT('n'))
							{
								Ch = TEXT('\n');
							}
							else if (Ch == TEXT('t'))
							{
								Ch = TEXT('\t');
							}
							else if (Ch == TEXT('r'))
							{
								Ch = TEXT('\r');
							}
						}
						Unescaped.AppendChar(Ch);
					}
					return Unescaped;
				}
				return Result;
			}
			return MakeString(Begin, End);
		}

		// Reads space-separated Key=Value tokens; only Class, Name and Flags are kept, and a
		// repeated key overwrites the earlier one.
		void ParseBeginObject(const uint8* Cursor, const uint8* End, FPackageFileSummary::FTopLevelObject& Object)
		{
			while (Cursor < End)
			{
				while (Cursor < End && IsSpace(*Cursor))
				{
					++Cursor;
				}
				const uint8* KeyBegin = Cursor;
				while (Cursor < End && *Cursor != '=' && !IsSpace(*Cursor))
				{
					++Cursor;
				}
				const uint8* KeyEnd = Cursor;
				if (Cursor >= End || *Cursor != '=')
				{
					// Cursor is now at a space or at End, so the next pass skips the space and the
					// loop still makes progress.
					continue;
				}
				++Cursor;
				const uint8* ValueBegin = Cursor;
				if (Cursor < End && *Cursor == '"')
				{
					++Cursor;
					while (Cursor < End && *Cursor != '"')
					{
						// Escaped characters are stepped over in pairs, so \" does not close the
						// value; an unclosed quote runs to End.
						Cursor += (*Cursor == '\\' && Cursor + 1 < End) ? 2 : 1;
					}
					Cursor = Cursor < End ? Cursor + 1 : End;
				}
				else
				{
					while (Cursor < End && !IsSpace(*Cursor))
					{
						++Cursor;
					}
				}
				// The length check makes the key match exact, so a key such as "ClassPath" is not
				// taken for Class.
				const int32 KeyLen = (int32)(KeyEnd - KeyBegin);
				if (KeyLen == 5 && StartsWith(KeyBegin, KeyEnd, "Class"))
				{
					Object.ClassPath = Unquote(ValueBegin, Cursor);
				}
				else if (KeyLen == 4 && StartsWith(KeyBegin, KeyEnd, "Name"))
				{
					Object.Name = Unquote(ValueBegin, Cursor);
				}
				else if (KeyLen == 5 && StartsWith(KeyBegin, KeyEnd, "Flags"))
				{
					Object.Flags = Unquote(ValueBegin, Cursor);
				}
			}
		}

		/**
		 * Whether one mention of a package path is soft: not inside an object reference
		 * (Class'/Game/A.A'), not the class part of one (/Script/Engine.Actor'...'), and not the value
		 * of a class key (Class=/Script/Engine.Blueprint).
		 */
		bool IsSoftMention(const uint8* Data, const uint8* TokenBegin, const uint8* TokenEnd, const uint8* End)
		{
			// Before is 0 at the very start of the data, which counts as no delimiter.
			const uint8 Before = TokenBegin > Data ? *(TokenBegin - 1) : 0;
			if (Before == '\'')
			{
				return false;
			}
			const uint8* PathEnd = TokenEnd;
			// The path is extended over '.' and ':' to reach a closing quote, as in
			// /Script/Engine.Actor'...', whose class part is hard.
			while (PathEnd < End && (IsPathChar(*PathEnd) || *PathEnd == '.' || *PathEnd == ':'))
			{
				++PathEnd;
			}
			if (PathEnd < End && *PathEnd == '\'')
			{
				return false;
			}
			// Checks the five bytes before '=', so any key ending in Class (e.g.
			// ParentClass=/Script/X) makes the mention hard; the size check keeps TokenBegin - 6
			// inside Data.
			return !(Before == '=' && TokenBegin - Data > 5 && StartsWith(TokenBegin - 6, TokenBegin - 1, "Class"));
		}

		/** One distinct spelling of a package path and the first mentions of it that count. */
		struct FPathSpelling
		{
			// Points into Data, so it is valid only during the call.
			std::string_view Text;
			// Value of Mention when this spelling first counted.
			int32 FirstMention = 0;
			// -1 until a soft mention of this spelling is met; FirstHard likewise for hard ones.
			int32 FirstSoft = -1;
			int32 FirstHard = -1;
		};

		/** False when MaxSpellings different spellings were collected and another came: the rest of the text is not looked at. */
		bool CollectPackagePaths(const uint8* Data, int64 Size, const FString& OwnPackageName, const TSet<FString>& KnownRoots, int32 MaxSpellings, TArray<FString>& OutDependencies, TSet<FString>& OutSoft)
		{
			bool bComplete = true;
			// A package names the same few paths thousands of times: each spelling is looked at once,
			// and only the first mentions that change anything are replayed, in their order, below.
			std::unordered_map<std::string_view, bool> RootIsKnown;
			std::unordered_map<std::string_view, int32> SpellingIndex;
			std::vector<FPathSpelling> Spellings;
			// Counts only mentions of known-root paths other than the package itself; it orders
			// the replay.
			int32 Mention = 0;
			const uint8* End = Data + Size;
			for (const uint8* Cursor = Data; Cursor < End; ++Cursor)
			{
				// Slashes are a few in a hundred bytes: the search for the next one runs a word at a time.
				Cursor = static_cast<const uint8*>(std::memchr(Cursor, '/', size_t(End - Cursor)));
				if (Cursor == nullptr)
				{
					break;
				}
				if (Cursor > Data && !IsPathStartDelimiter(*(Cursor - 1)))
				{
					continue;
				}
				const uint8* TokenBegin = Cursor;
				const uint8* RootEnd = Cursor + 1;
				while (RootEnd < End && IsPathChar(*RootEnd) && *RootEnd != '/')
				{
					++RootEnd;
				}
				// Requires a second slash and a non-empty root, so "//x" and "/Game" alone are
				// skipped.
				if (RootEnd >= End || *RootEnd != '/' || RootEnd == Cursor + 1)
				{
					continue;
				}
				const uint8* TokenEnd = RootEnd + 1;
				while (TokenEnd < End && IsPathChar(*TokenEnd))
				{
					++TokenEnd;
				}
				// The loop's increment then resumes just past the token.
				Cursor = TokenEnd - 1;
				// A token ending in a slash ("/Game/Folder/") or with nothing after the root is a
				// folder, not a package. Example: "/Game/Maps/Level.Level" gives root "Game" and
				// token "/Game/Maps/Level".
				if (*(TokenEnd - 1) == '/' || TokenEnd == RootEnd + 1)
				{
					continue;
				}
				const std::string_view Root(reinterpret_cast<const char*>(TokenBegin + 1), size_t(RootEnd - TokenBegin - 1));
				auto [KnownAt, bNewRoot] = RootIsKnown.try_emplace(Root, false);
				if (bNewRoot)
				{
					KnownAt->second = KnownRoots.Contains(MakeString(TokenBegin + 1, RootEnd));
				}
				if (!KnownAt->second)
				{
					continue;
				}
				const std::string_view Text(reinterpret_cast<const char*>(TokenBegin), size_t(TokenEnd - TokenBegin));
				// The cap applies only to new spellings; reaching it ends the whole scan,
				// including mentions of spellings already known.
				if (int32(Spellings.size()) >= MaxSpellings && SpellingIndex.find(Text) == SpellingIndex.end())
				{
					bComplete = false;
					break;
				}
				auto [SpellingAt, bNewSpelling] = SpellingIndex.try_emplace(Text, int32(Spellings.size()));
				if (bNewSpelling)
				{
					// Every spelling of the package's own name, in any case, is marked INDEX_NONE
					// and never counted.
					if (MakeString(TokenBegin, TokenEnd).Equals(OwnPackageName, ESearchCase::IgnoreCase))
					{
						SpellingAt->second = INDEX_NONE;
						continue;
					}
					Spellings.push_back({Text, Mention});
				}
				if (SpellingAt->second == INDEX_NONE)
				{
					continue;
				}
				FPathSpelling& Spelling = Spellings[SpellingAt->second];
				int32& First = IsSoftMention(Data, TokenBegin, TokenEnd, End) ? Spelling.FirstSoft : Spelling.FirstHard;
				if (First < 0)
				{
					First = Mention;
				}
				++Mention;
			}

			// The sets keep the first of names equal but for letter case, so replaying each spelling's
			// first soft, first hard and first mention in order gives what every mention would.
			enum class EStep : uint8
			{
				Soft,
				Hard,
				Seen,
			};
			struct FStep
			{
				int32 Mention;
				EStep Step;
				int32 Spelling;
			};
			std::vector<FStep> Steps;
			for (int32 Index = 0; Index < int32(Spellings.size()); ++Index)
			{
				const FPathSpelling& Spelling = Spellings[Index];
				if (Spelling.FirstSoft >= 0)
				{
					Steps.push_back({Spelling.FirstSoft, EStep::Soft, Index});
				}
				if (Spelling.FirstHard >= 0)
				{
					Steps.push_back({Spelling.FirstHard, EStep::Hard, Index});
				}
				Steps.push_back({Spelling.FirstMention, EStep::Seen, Index});
			}
			// At one mention its kind is noted before the name is listed.
			std::sort(Steps.begin(), Steps.end(), [](const FStep& A, const FStep& B) { return A.Mention != B.Mention ? A.Mention < B.Mention : A.Step < B.Step; });
			TSet<FString> Seen;
			TSet<FString> Hard;
			for (const FStep& Step : Steps)
			{
				const std::string_view Text = Spellings[Step.Spelling].Text;
				FString PackageName = MakeString(reinterpret_cast<const uint8*>(Text.data()), reinterpret_cast<const uint8*>(Text.data() + Text.size()));
				switch (Step.Step)
				{
				case EStep::Soft:
					OutSoft.Add(MoveTemp(PackageName));
					break;
				case EStep::Hard:
					Hard.Add(MoveTemp(PackageName));
					break;
				case EStep::Seen:
					// Seen is local, so only names added by this call are checked for repeats.
					if (!Seen.Contains(PackageName))
					{
						Seen.Add(PackageName);
						OutDependencies.Add(MoveTemp(PackageName));
					}
					break;
				}
			}
			// One hard mention makes the dependency hard.
			for (const FString& Name : Hard)
			{
				OutSoft.Remove(Name);
			}
			return bComplete;
		}

		/** The file's text, decoded into Converted when it is not UTF-8. */
		void DecodeFile(const TArray<uint8>& Bytes, TArray<ANSICHAR>& Converted, const uint8*& OutText, int64& OutSize)
		{
			// Converted must outlive OutText whenever decoding filled it.
			const ANSICHAR* Text = nullptr;
			PackageFileText::ToUtf8(Bytes.GetData(), Bytes.Num(), Converted, Text, OutSize);
			OutText = reinterpret_cast<const uint8*>(Text);
		}

		FString DescribeMegabytes(int64 Bytes)
		{
			// For example, 3145728 bytes gives "3.0 MiB".
			return FString::Printf(TEXT("%.1f MiB"), double(Bytes) / (1024.0 * 1024.0));
		}
	}

	/** Objects, tags and at most MaxDependencies package paths of UTF-8 text; false when more paths were left out. */
	static bool ParseText(const uint8* Data, int64 Size, const FString& OwnPackageName, const TSet<FString>& KnownRoots, int32 MaxDependencies, FPackageFileSummary& Out)
	{
		const uint8* End = Data + Size;
		// Depth counts open Begin Object blocks; only lines at depth 1 become properties of the
		// current top-level object.
		int32 Depth = 0;
		FPackageFileSummary::FTopLevelObject* Current = nullptr;
		FPackageFileSummary::FSavedTags* CurrentTags = nullptr;
		const uint8* LineBegin = Data;
		while (LineBegin < End)
		{
			const uint8* NewLine = static_cast<const uint8*>(std::memchr(LineBegin, '\n', size_t(End - LineBegin)));
			const uint8* LineEnd = NewLine ? NewLine : End;
			const uint8* Text = LineBegin;
			while (Text < LineEnd && IsSpace(*Text))
			{
				++Text;
			}
			const uint8* TextEnd = LineEnd;
			while (TextEnd > Text && IsSpace(*(TextEnd - 1)))
			{
				--TextEnd;
			}
			// Inside a tag block every line up to End AssetRegistryTags is read as Key=Value; no
			// other keyword is checked there.
			if (CurrentTags)
			{
				if (StartsWith(Text, TextEnd, "End AssetRegistryTags"))
				{
					CurrentTags = nullptr;
				}
				else
				{
					const uint8* Equals = Text;
					while (Equals < TextEnd && *Equals != '=')
					{
						++Equals;
					}
					// A line with no '=' or with an empty key is skipped.
					if (Equals < TextEnd && Equals > Text)
					{
						CurrentTags->Tags.Emplace(MakeString(Text, Equals), Unquote(Equals + 1, TextEnd));
					}
				}
			}
			else if (Depth == 0 && StartsWith(Text, TextEnd, "Begin AssetRegistryTags"))
			{
				FPackageFileSummary::FTopLevelObject Attributes;
				// 23 is the length of "Begin AssetRegistryTags"; of the attributes read, only Name
				// is kept.
				ParseBeginObject(Text + 23, TextEnd, Attributes);
				// The pointer stays valid because no SavedTags entry is added while it is set;
				// Current likewise, because Objects grows only at depth 0, where Current is null.
				CurrentTags = &Out.SavedTags[Out.SavedTags.AddDefaulted()];
				CurrentTags->ObjectName = Attributes.Name;
			}
			else if (StartsWith(Text, TextEnd, "Begin Object"))
			{
				if (Depth == 0)
				{
					Current = &Out.Objects[Out.Objects.AddDefaulted()];
					// 12 is the length of "Begin Object".
					ParseBeginObject(Text + 12, TextEnd, *Current);
				}
				++Depth;
			}
			else if (StartsWith(Text, TextEnd, "End Object"))
			{
				// A stray End Object leaves Depth at 0 rather than negative.
				Depth = Depth > 0 ? Depth - 1 : 0;
				if (Depth == 0)
				{
					Current = nullptr;
				}
			}
			else if (Depth == 1 && Current && Text < TextEnd && !StartsWith(Text, TextEnd, "CustomProperties"))
			{
				const uint8* Equals = Text;
				while (Equals < TextEnd && *Equals != '=')
				{
					++Equals;
				}
				if (Equals < TextEnd && Equals > Text)
				{
					Current->Properties.Emplace(MakeString(Text, Equals), Unquote(Equals + 1, TextEnd));
				}
			}
			// Without a final newline this goes past End and the loop ends.
			LineBegin = LineEnd + 1;
		}
		// The path scan covers the whole text, tag values and inner objects included, regardless
		// of the line structure.
		return CollectPackagePaths(Data, Size, OwnPackageName, KnownRoots, MaxDependencies, Out.Dependencies, Out.SoftDependencies);
	}

	void Parse(const uint8* Data, int64 Size, const FString& OwnPackageName, const TSet<FString>& KnownRoots, FPackageFileSummary& Out)
	{
		TArray<ANSICHAR> Converted;
		const ANSICHAR* Text = nullptr;
		int64 TextSize = 0;
		PackageFileText::ToUtf8(Data, Size, Converted, Text, TextSize);
		// MAX_int32 removes the spelling cap, so the completeness result is dropped.
		ParseText(reinterpret_cast<const uint8*>(Text), TextSize, OwnPackageName, KnownRoots, MAX_int32, Out);
	}

	bool ReadHead(const FString& Filename, const FString& OwnPackageName, const TSet<FString>& KnownRoots, int64 HeadBytes, int32 MaxDependencies,
		FPackageFileSummary& Out, FSafeFileStatus& OutStatus)
	{
		TArray<uint8> Bytes;
		// The window holds at most HeadBytes from offset 0, and OutStatus.Size is the whole file's
		// size.
		if (!SafeFile::ReadWindow(Bytes, Filename, 0, HeadBytes, &OutStatus))
		{
			return false;
		}
		// A file the load refuses is no package to list.
		if (OutStatus.Size > FPackageName::MaxPackageFileBytes)
		{
			OutStatus.Error = ESafeFileError::TooLarge;
			OutStatus.Cap = FPackageName::MaxPackageFileBytes;
			return false;
		}
		TArray<ANSICHAR> Converted;
		const uint8* Text = nullptr;
		int64 TextSize = 0;
		DecodeFile(Bytes, Converted, Text, TextSize);
		// True when the file is longer than what was read.
		const bool bHeadOnly = OutStatus.Size > Bytes.Num();
		if (bHeadOnly)
		{
			// The last line may be cut short: a path on it would be another package's.
			while (TextSize > 0 && Text[TextSize - 1] != '\n')
			{
				// If the window holds no newline at all, nothing is parsed.
				--TextSize;
			}
		}
		// The cap message takes precedence over the head-only message when both apply.
		if (!ParseText(Text, TextSize, OwnPackageName, KnownRoots, MaxDependencies, Out))
		{
			Out.Cut = FString::Printf(TEXT("it names more than %d packages; the scan took the first %d"), MaxDependencies, MaxDependencies);
		}
		else if (bHeadOnly)
		{
			Out.Cut = FString::Printf(TEXT("the scan read its first %s of %s"), *DescribeMegabytes(Bytes.Num()), *DescribeMegabytes(OutStatus.Size));
		}
		return true;
	}

	bool ReadWhole(const FString& Filename, const FString& OwnPackageName, const TSet<FString>& KnownRoots, FPackageFileSummary& Out, FSafeFileStatus& OutStatus)
	{
		TArray<uint8> Bytes;
		// Size and read failures are reported through OutStatus.
		if (!SafeFile::LoadFileToArray(Bytes, Filename, FPackageName::MaxPackageFileBytes, &OutStatus))
		{
			return false;
		}
		Parse(Bytes.GetData(), Bytes.Num(), OwnPackageName, KnownRoots, Out);
		return true;
	}

	bool FileNamesPackage(const FString& Filename, const FString& PackageName)
	{
		TArray<uint8> Bytes;
		FSafeFileStatus Status;
		if (!SafeFile::LoadFileToArray(Bytes, Filename, FPackageName::MaxPackageFileBytes, &Status))
		{
			return false;
		}
		TArray<ANSICHAR> Converted;
		const uint8* Text = nullptr;
		int64 TextSize = 0;
		DecodeFile(Bytes, Converted, Text, TextSize);
		const FTCHARToUTF8 Wanted(*PackageName);
		// Length is in UTF-8 bytes; an empty name never enters the loop, so the result is false.
		const int64 Length = Wanted.Length();
		const uint8* const End = Text + TextSize;
		// Each slash that can start a path is compared with the name; the path must end where the name does.
		for (const uint8* At = Text; Length > 0 && At + Length <= End; ++At)
		{
			At = static_cast<const uint8*>(std::memchr(At, '/', size_t(End - At)));
			if (At == nullptr || At + Length > End)
			{
				return false;
			}
			// The match must start after a delimiter and not be followed by a path character:
			// searching "/Game/A" fails in "/Game/AB" but succeeds in "/Game/A.A".
			if ((At > Text && !IsPathStartDelimiter(*(At - 1))) || (At + Length < End && IsPathChar(At[Length])))
			{
				continue;
			}
			if (FCStringAnsi::Strnicmp(reinterpret_cast<const ANSICHAR*>(At), Wanted.Get(), size_t(Length)) == 0)
			{
				return true;
			}
		}
		return false;
	}
}
