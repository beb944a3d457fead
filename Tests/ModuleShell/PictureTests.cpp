#include "ModuleShellTestSupport.h"

#include "Agent/SorvanixMessageBlocks.h"
#include "Agent/SorvanixSessionStorage.h"
#include "Misc/Base64.h"
#include "Scrub/SorvanixScrubSinks.h"
#include "Scrub/SorvanixSecretScrub.h"
#include "Serialization/JsonSerializer.h"
#include "Shell/SorvanixPictures.h"
#include "Shell/SorvanixServer.h"
#include "Shell/SorvanixServiceRequest.h"
#include "Telemetry/SorvanixTelemetry.h"

#include <regex>
#include <zlib.h>

using namespace ModuleShellTest;

namespace
{
	const std::string Key = "sk-ant-api03-PictureKey0123456789abcdefXYZ";

	std::string BigEndian32(uint32 Value)
	{
		return {char(Value >> 24), char(Value >> 16), char(Value >> 8), char(Value)};
	}

	std::string Chunk(const std::string& Type, const std::string& Data)
	{
		const std::string Body = Type + Data;
		const uint32 Crc = crc32(0, reinterpret_cast<const Bytef*>(Body.data()), uInt(Body.size()));
		return BigEndian32(uint32(Data.size())) + Body + BigEndian32(Crc);
	}

	std::string Deflate(const std::string& Raw)
	{
		uLongf Size = compressBound(uLong(Raw.size()));
		std::string Out(Size, '\0');
		compress(reinterpret_cast<Bytef*>(Out.data()), &Size, reinterpret_cast<const Bytef*>(Raw.data()), uLong(Raw.size()));
		Out.resize(Size);
		return Out;
	}

	/** The rows of a 2 x 2 RGB picture as a PNG holds them before compression: a filter byte, then the pixels. */
	const std::string Rows = std::string("\0\xFF\0\0\0\xFF\0", 7) + std::string("\0\0\0\xFF\x10\x20\x30", 7);

	const std::string PngSignature = "\x89PNG\r\n\x1A\n";

	std::string Png(const std::string& Metadata, const std::string& Trailer = std::string())
	{
		const std::string Header = BigEndian32(2) + BigEndian32(2) + std::string("\x08\x02\0\0\0", 5);
		return PngSignature + Chunk("IHDR", Header) + Metadata + Chunk("IDAT", Deflate(Rows)) + Chunk("IEND", "") + Trailer;
	}

	TArray<uint8> Bytes(const std::string& Text)
	{
		return TArray<uint8>(reinterpret_cast<const uint8*>(Text.data()), int32(Text.size()));
	}

	std::string Text(const TArray<uint8>& Data)
	{
		return std::string(reinterpret_cast<const char*>(Data.GetData()), Data.Num());
	}

	/** The pixel rows of a PNG read as a decoder reads them (chunks, their checks, the inflated data); empty when it cannot be. */
	std::string DecodedRows(const std::string& Picture)
	{
		if (Picture.compare(0, 8, PngSignature) != 0)
		{
			return std::string();
		}
		std::string Compressed;
		for (size_t At = 8; At + 12 <= Picture.size();)
		{
			const uint32 Length = (uint8(Picture[At]) << 24) | (uint8(Picture[At + 1]) << 16) | (uint8(Picture[At + 2]) << 8) | uint8(Picture[At + 3]);
			const std::string Type = Picture.substr(At + 4, 4);
			if (At + 12 + Length > Picture.size() || Chunk(Type, Picture.substr(At + 8, Length)) != Picture.substr(At, 12 + Length))
			{
				return std::string();
			}
			Compressed += Type == "IDAT" ? Picture.substr(At + 8, Length) : std::string();
			At += 12 + Length;
			if (Type == "IEND")
			{
				std::string Raw(Rows.size() * 2, '\0');
				uLongf Size = uLongf(Raw.size());
				const bool bInflated = uncompress(reinterpret_cast<Bytef*>(Raw.data()), &Size, reinterpret_cast<const Bytef*>(Compressed.data()), uLong(Compressed.size())) == Z_OK;
				return bInflated ? Raw.substr(0, Size) : std::string();
			}
		}
		return std::string();
	}

	bool HoldsKey(const std::string& Data)
	{
		return Data.find(Key) != std::string::npos;
	}
}

// A PNG's texts, plain (tEXt), compressed (zTXt) or international (iTXt), and whatever follows its end
// are taken out; its pixels are kept and still decode.
TEST(PictureTest, PngTextChunksAndTrailingBytesGoAndThePixelsStillDecode)
{
	struct FCase
	{
		const char* Name;
		std::string Metadata;
		std::string Trailer;
	};
	const FCase Cases[] = {
		{"tEXt", Chunk("tEXt", "Comment" + std::string(1, '\0') + Key), ""},
		{"zTXt", Chunk("zTXt", "Comment" + std::string(2, '\0') + Deflate(Key)), ""},
		{"iTXt", Chunk("iTXt", "Comment" + std::string(3, '\0') + "en" + std::string(1, '\0') + std::string(1, '\0') + Key), ""},
		{"after the end", "", Key},
		{"time and profile", Chunk("tIME", "\x07\xEA\x0C\x0F\x14\x00\x00") + Chunk("iCCP", "Key " + Key + std::string(2, '\0') + Deflate("profile")), ""},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		const std::string Picture = Png(Case.Metadata, Case.Trailer);
		ASSERT_EQ(DecodedRows(Picture), Rows);
		TArray<uint8> Stripped;
		FString MediaType;
		FString Error;
		ASSERT_TRUE(SorvanixPictures::StripMetadata(Bytes(Picture), Stripped, MediaType, Error)) << ToUtf8(Error);
		EXPECT_TEXT_EQ(MediaType, FString(TEXT("image/png")));
		EXPECT_EQ(Text(Stripped), Png(""));
		EXPECT_EQ(DecodedRows(Text(Stripped)), Rows);
	}
}

// A pasted picture whose text chunk holds a key reaches the model whole: its base64 is never cut into,
// as the key is gone with the chunk before the request is scrubbed.
TEST(PictureTest, APictureWithAKeyInItsTextGoesToTheModelWholeAndWithoutIt)
{
	const std::string Picture = Png(Chunk("tEXt", "Comment" + std::string(1, '\0') + Key));
	const TSharedRef<FJsonObject> Inline = MakeShared<FJsonObject>();
	Inline->SetStringField(TEXT("media_type"), TEXT("image/png"));
	Inline->SetStringField(TEXT("data"), FBase64::Encode(Bytes(Picture)));
	const TSharedPtr<FJsonValue> Block = SorvanixSecretScrub::ScrubJson(SorvanixMessageBlocks::MakePictureBlock(*Inline), {FromUtf8(Key)});
	const TSharedPtr<FJsonObject> Source = Block->AsObject()->GetObjectField(TEXT("source"));
	TArray<uint8> Sent;
	ASSERT_TRUE(FBase64::Decode(Source->GetStringField(TEXT("data")), Sent)) << ToUtf8(Source->GetStringField(TEXT("data")));
	EXPECT_EQ(DecodedRows(Text(Sent)), Rows);
	EXPECT_FALSE(HoldsKey(Text(Sent)));

	// The conversation keeps the same picture: pixels only.
	const TSharedPtr<FJsonObject> Kept = SorvanixMessageBlocks::KeptPicture(*Inline)->AsObject();
	TArray<uint8> KeptBytes;
	ASSERT_TRUE(FBase64::Decode(Kept->GetStringField(TEXT("data")), KeptBytes));
	EXPECT_EQ(Text(KeptBytes), Png(""));
}

namespace
{
	/** A Size x Size picture of noise (Seed), its rows stored uncompressed after Pixels when given: the bytes stand in its base64 as they are. */
	std::string NoisePng(uint32 Seed, int32 Size, const std::string& Pixels = std::string())
	{
		std::string Raw;
		uint32 State = Seed;
		for (int32 Row = 0; Row < Size; ++Row)
		{
			Raw += '\0';
			for (int32 Byte = 0; Byte < 3 * Size; ++Byte)
			{
				State = State * 1103515245u + 12345u;
				Raw += char(State >> 16);
			}
		}
		Raw.replace(1, Pixels.size(), Pixels);
		uLongf Packed = compressBound(uLong(Raw.size()));
		std::string Deflated(Packed, '\0');
		compress2(reinterpret_cast<Bytef*>(Deflated.data()), &Packed, reinterpret_cast<const Bytef*>(Raw.data()), uLong(Raw.size()), Pixels.empty() ? 6 : 0);
		Deflated.resize(Packed);
		const std::string Header = BigEndian32(Size) + BigEndian32(Size) + std::string("\x08\x02\0\0\0", 5);
		return PngSignature + Chunk("IHDR", Header) + Chunk("IDAT", Deflated) + Chunk("IEND", "");
	}

	/** The data of every picture, signature and block a JSON text holds, in order. */
	std::vector<std::string> PayloadsIn(const FString& Json)
	{
		TSharedPtr<FJsonValue> Root;
		FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Json), Root);
		std::vector<std::string> Found;
		std::function<void(const TSharedPtr<FJsonValue>&)> Walk = [&](const TSharedPtr<FJsonValue>& Value)
		{
			if (!Value.IsValid())
			{
				return;
			}
			if (Value->Type == EJson::Array)
			{
				for (const TSharedPtr<FJsonValue>& Item : Value->AsArray())
				{
					Walk(Item);
				}
			}
			else if (Value->Type == EJson::Object)
			{
				for (const auto& Field : Value->AsObject()->Values)
				{
					if (Field.Key == TEXT("data") || Field.Key == TEXT("signature"))
					{
						Found.push_back(ToUtf8(Field.Value->AsString()));
					}
					Walk(Field.Value);
				}
			}
		};
		Walk(Root);
		return Found;
	}

	FString Condensed(const TSharedPtr<FJsonObject>& Object)
	{
		FString Text;
		FJsonSerializer::Serialize(Object.ToSharedRef(), TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
		return Text;
	}

	/** A user message with the picture, and the reply's reasoning signed with the same base64, as a conversation keeps them. */
	TSharedPtr<FJsonObject> MessagesWith(const FString& Encoded)
	{
		const TSharedRef<FJsonObject> Inline = MakeShared<FJsonObject>();
		Inline->SetStringField(TEXT("media_type"), TEXT("image/png"));
		Inline->SetStringField(TEXT("data"), Encoded);
		const TSharedRef<FJsonObject> Thinking = MakeShared<FJsonObject>();
		Thinking->SetStringField(TEXT("type"), TEXT("thinking"));
		Thinking->SetStringField(TEXT("thinking"), TEXT("Looking."));
		Thinking->SetStringField(TEXT("signature"), Encoded);
		const TSharedPtr<FJsonObject> Body = MakeShared<FJsonObject>();
		Body->SetArrayField(TEXT("messages"), {SorvanixMessageBlocks::MakeMessage(TEXT("user"), {SorvanixMessageBlocks::MakePictureBlock(*Inline)}),
			SorvanixMessageBlocks::MakeMessage(TEXT("assistant"), {MakeShared<FJsonValueObject>(Thinking)})});
		Body->SetArrayField(TEXT("images"), {MakeShared<FJsonValueObject>(Inline)});
		return Body;
	}

	/** The messages through every sink a picture or a signature takes, each as the JSON text it leaves as. */
	std::vector<std::pair<const char*, FString>> ThroughPictureSinks(const FString& Encoded, const FString& Key)
	{
		const TSharedPtr<FJsonObject> Body = MessagesWith(Encoded);
		FSorvanixServiceRequest::FParts Parts;
		Parts.Url = TEXT("http://127.0.0.1:1/v1/messages");
		Parts.Body = Body;
		Parts.Keys = {Key};
		const FTCHARToUTF8 Utf8(*Condensed(Body));
		TArray<uint8> Reply(reinterpret_cast<const uint8*>(Utf8.Get()), Utf8.Length());
		SorvanixScrubSinks::Body(Reply, {Key});
		Reply.Add(0);
		return {
			{"service request", FSorvanixServiceRequest::Create(MoveTemp(Parts)).BodyText()},
			{"JSON", Condensed(SorvanixScrubSinks::Json(MakeShared<FJsonValueObject>(Body), {Key})->AsObject())},
			{"conversation entry", SorvanixSessionStorage::SerializeEntry(Body)},
			{"report", Condensed(SorvanixTelemetry::SanitizeJsonObject(Body))},
			{"reply body", FString(UTF8_TO_TCHAR(reinterpret_cast<const char*>(Reply.GetData())))},
		};
	}
}

// A picture's base64 (a pasted picture of noise) holds, by chance, a run of letters and digits between
// two of its "/" or "+" that is a short key: the picture and a signature of the same base64 reach the
// model, the conversation, a report and the local program whole, as a short key there stands in an
// encoding, not as a key.
TEST(PictureTest, APicturesBase64HoldingAShortKeyGoesWholeThroughEverySink)
{
	const std::regex Standing("[+/]([A-Za-z0-9]{4,12})[+/]");
	std::string Picture;
	std::string Encoded;
	std::smatch Found;
	for (uint32 Seed = 1; Seed < 64 && Found.empty(); ++Seed)
	{
		Picture = NoisePng(Seed, 48);
		Encoded = ToUtf8(FBase64::Encode(Bytes(Picture)));
		std::regex_search(Encoded, Found, Standing);
	}
	ASSERT_FALSE(Found.empty());
	const FString Key = FromUtf8(Found[1].str());
	SorvanixSecretScrub::RememberSecret(Key);
	ASSERT_TEXT_CONTAINS(SorvanixSecretScrub::Scrub(FromUtf8("key: " + Found[1].str() + "."), {Key}), FString(TEXT("[redacted]")));
	for (const auto& [Sink, Json] : ThroughPictureSinks(FromUtf8(Encoded), Key))
	{
		const std::vector<std::string> Payloads = PayloadsIn(Json);
		ASSERT_EQ(Payloads.size(), 3u) << Sink;
		for (const std::string& Payload : Payloads)
		{
			EXPECT_EQ(Payload, Encoded) << Sink;
		}
	}
}

// A picture whose bytes hold a long key (its pixels stored as they are) is checked as those bytes where
// its JSON is read (a request, a conversation, a report): the key is taken out of them, and the picture
// leaves as base64 that still decodes. A signature is the service's own, and goes as it came.
TEST(PictureTest, APictureWhoseBytesHoldALongKeyLosesItAndStaysBase64)
{
	const std::string Picture = NoisePng(7, 16, "pixels " + Key + " pixels");
	const FString Encoded = FBase64::Encode(Bytes(Picture));
	// Conversation files and reports lose the keys the editor knows.
	SorvanixSecretScrub::RememberSecret(FromUtf8(Key));
	for (const auto& [Sink, Json] : ThroughPictureSinks(Encoded, FromUtf8(Key)))
	{
		if (std::string(Sink) == "reply body")
		{
			// Read as text: the key's base64 is cut there, as in any text.
			EXPECT_EQ(Json.Find(TEXT("[redacted]")) != INDEX_NONE, true);
			continue;
		}
		const std::vector<std::string> Payloads = PayloadsIn(Json);
		ASSERT_EQ(Payloads.size(), 3u) << Sink;
		EXPECT_EQ(Payloads[1], ToUtf8(Encoded)) << Sink << ": the signature";
		for (const size_t Index : {size_t(0), size_t(2)})
		{
			TArray<uint8> Sent;
			ASSERT_TRUE(FBase64::Decode(FromUtf8(Payloads[Index]), Sent)) << Sink;
			EXPECT_FALSE(HoldsKey(Text(Sent))) << Sink;
			EXPECT_NE(Text(Sent).find("pixels [redacted] pixels"), std::string::npos) << Sink;
		}
	}
}

// Application segments (EXIF, XMP, JFIF, ICC), comments and bytes after the end go; the tables,
// frame, scan and its coded data (stuffed bytes and restart markers included) stay in order.
TEST(PictureTest, JpegApplicationAndCommentSegmentsGo)
{
	const auto Segment = [](uint8 Marker, const std::string& Data)
	{
		return std::string{char(0xFF), char(Marker), char((Data.size() + 2) >> 8), char((Data.size() + 2) & 0xFF)} + Data;
	};
	const std::string Tables = Segment(0xDB, std::string(65, '\x01')) + Segment(0xC0, std::string("\x08\0\x02\0\x02\x01\x01\x11\0", 9))
		+ Segment(0xC4, std::string(20, '\x02'));
	const std::string Scan = Segment(0xDA, std::string("\x01\x01\0\0\x3F\0", 6)) + std::string("\x12\xFF\x00\x34\xFF\xD0\x56", 7);
	const std::string End = "\xFF\xD9";
	const std::string Picture = "\xFF\xD8" + Segment(0xE0, std::string("JFIF\0\x01\x02\0\0\x01\0\x01\0\0", 14)) + Segment(0xE1, "Exif" + std::string(2, '\0') + Key)
		+ Segment(0xFE, Key) + Tables + Segment(0xE2, "ICC_PROFILE" + Key) + Scan + End + Key;
	TArray<uint8> Stripped;
	FString MediaType;
	FString Error;
	ASSERT_TRUE(SorvanixPictures::StripMetadata(Bytes(Picture), Stripped, MediaType, Error)) << ToUtf8(Error);
	EXPECT_TEXT_EQ(MediaType, FString(TEXT("image/jpeg")));
	EXPECT_EQ(Text(Stripped), "\xFF\xD8" + Tables + Scan + End);
}

// A picture that cannot be read is refused with the reason, never passed on as it is.
TEST(PictureTest, UnreadablePicturesAreRefusedWithTheReason)
{
	std::string BadCrc = Png(Chunk("tEXt", "Comment" + std::string(1, '\0') + Key));
	BadCrc[BadCrc.find("tEXt") + 6] ^= 1;
	const std::string Whole = Png("");
	struct FCase
	{
		const char* Name;
		std::string Picture;
		const TCHAR* Reason;
	};
	const FCase Cases[] = {
		{"damaged chunk", BadCrc, TEXT("a chunk of it is damaged")},
		{"cut short", Whole.substr(0, Whole.size() - 6), TEXT("it ends before its last chunk")},
		{"no picture", "GIF89a" + Key, TEXT("it is no PNG or JPEG picture")},
		{"jpeg cut short", std::string("\xFF\xD8\xFF\xE1\x00\x40", 6) + Key, TEXT("it ends before its last segment")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		TArray<uint8> Stripped;
		FString MediaType;
		FString Error;
		EXPECT_FALSE(SorvanixPictures::StripMetadata(Bytes(Case.Picture), Stripped, MediaType, Error));
		EXPECT_TEXT_EQ(Error, FString(Case.Reason));
		EXPECT_EQ(Stripped.Num(), 0);
		const TSharedRef<FJsonObject> Inline = MakeShared<FJsonObject>();
		Inline->SetStringField(TEXT("data"), FBase64::Encode(Bytes(Case.Picture)));
		const TSharedPtr<FJsonObject> Block = SorvanixMessageBlocks::MakePictureBlock(*Inline)->AsObject();
		EXPECT_TEXT_EQ(Block->GetStringField(TEXT("type")), FString(TEXT("text")));
		EXPECT_FALSE(SorvanixMessageBlocks::KeptPicture(*Inline)->AsObject()->HasField(TEXT("data")));
	}
}

namespace
{
	class PictureStoreTest : public FModuleShellTest
	{
	protected:
		void SetUp() override
		{
			FModuleShellTest::SetUp();
			std::filesystem::create_directories(HomeNative + "/Project");
			FPaths::SetProjectDir(Home / TEXT("Project/"));
		}
	};
}

// A pasted picture is stored, served and read for the model with its pixels only; one that cannot be
// read is refused with a message the page shows.
TEST_F(PictureStoreTest, StoredPicturesKeepTheirPixelsOnlyAndUnreadableOnesAreRefused)
{
	const std::string Picture = Png(Chunk("zTXt", "Comment" + std::string(2, '\0') + Deflate(Key)));
	FString Name;
	FString Error;
	ASSERT_TRUE(SorvanixServer::StoreClipboardImage(reinterpret_cast<const uint8*>(Picture.data()), int64(Picture.size()), Name, Error)) << ToUtf8(Error);
	EXPECT_TRUE(Name.EndsWith(TEXT(".png")));
	EXPECT_EQ(ReadFileBytes(ToUtf8(SorvanixServer::GetClipboardDir() / Name)), Png(""));

	// A file put there by another program is read for the model stripped too.
	const std::string Planted = Png(Chunk("tEXt", "Comment" + std::string(1, '\0') + Key));
	WriteFileBytes(ToUtf8(SorvanixServer::GetClipboardDir() / TEXT("planted.png")), Planted);
	FString MediaType;
	FString Base64;
	ASSERT_TRUE(SorvanixServer::ReadClipboardImageBase64(TEXT("planted.png"), MediaType, Base64, Error)) << ToUtf8(Error);
	TArray<uint8> Read;
	ASSERT_TRUE(FBase64::Decode(Base64, Read));
	EXPECT_EQ(Text(Read), Png(""));

	std::string Damaged = Picture;
	Damaged[Damaged.find("IDAT") + 5] ^= 1;
	EXPECT_FALSE(SorvanixServer::StoreClipboardImage(reinterpret_cast<const uint8*>(Damaged.data()), int64(Damaged.size()), Name, Error));
	EXPECT_TEXT_EQ(Error, FString(TEXT("The picture cannot be read (a chunk of it is damaged), so it is not attached.")));
}
