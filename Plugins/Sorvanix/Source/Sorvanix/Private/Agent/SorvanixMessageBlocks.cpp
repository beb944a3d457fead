/*
 * Builds the JSON values of the conversation: text and base64 image blocks, role messages in block
 * or plain-string form, and the two forms of a pasted picture. A picture entry with "file" is read
 * through SorvanixServer::ReadClipboardImageBase64. One without it has its inline "data" parsed by
 * SorvanixPictures::StripBase64. MakePictureBlock turns the result into the block sent to the
 * model, and KeptPicture into the entry kept with the conversation.
 */
#include "Agent/SorvanixMessageBlocks.h"

#include "Shell/SorvanixPictures.h"
#include "Shell/SorvanixServer.h"

TSharedPtr<FJsonValue> SorvanixMessageBlocks::MakeTextBlock(const FString& Text)
{
	TSharedPtr<FJsonObject> Block = MakeShared<FJsonObject>();
	Block->SetStringField(TEXT("type"), TEXT("text"));
	Block->SetStringField(TEXT("text"), Text);
	return MakeShared<FJsonValueObject>(Block);
}

TSharedPtr<FJsonValue> SorvanixMessageBlocks::MakeImageBlock(const FString& MediaType, const FString& Data)
{
	TSharedPtr<FJsonObject> Source = MakeShared<FJsonObject>();
	Source->SetStringField(TEXT("type"), TEXT("base64"));
	Source->SetStringField(TEXT("media_type"), MediaType);
	Source->SetStringField(TEXT("data"), Data);
	TSharedPtr<FJsonObject> Block = MakeShared<FJsonObject>();
	Block->SetStringField(TEXT("type"), TEXT("image"));
	Block->SetObjectField(TEXT("source"), Source);
	return MakeShared<FJsonValueObject>(Block);
}

TSharedPtr<FJsonValue> SorvanixMessageBlocks::MakePictureBlock(const FJsonObject& Picture)
{
	FString Name;
	// The presence of "file" picks the path; an entry with neither field passes an empty string to
	// StripBase64.
	if (!Picture.TryGetStringField(TEXT("file"), Name))
	{
		FString Data;
		Picture.TryGetStringField(TEXT("data"), Data);
		FString Stripped;
		FString MediaType;
		FString Problem;
		if (!SorvanixPictures::StripBase64(Data, Stripped, MediaType, Problem))
		{
			// An unreadable picture becomes an explanatory text block instead of failing the whole
			// message.
			return MakeTextBlock(FString::Printf(TEXT("[A pasted picture could not be read (%s), so it is not included.]"), *Problem));
		}
		return MakeImageBlock(MediaType, Stripped);
	}
	FString MediaType;
	FString Data;
	FString Problem;
	if (!SorvanixServer::ReadClipboardImageBase64(Name, MediaType, Data, Problem))
	{
		return MakeTextBlock(FString::Printf(TEXT("[The pasted picture %s could not be read (%s), so it is not included.]"), *Name, *Problem));
	}
	return MakeImageBlock(MediaType, Data);
}

TSharedPtr<FJsonValue> SorvanixMessageBlocks::KeptPicture(const FJsonObject& Picture)
{
	// Copies the picture's fields, so the changes below leave the caller's object unchanged.
	TSharedPtr<FJsonObject> Kept = MakeShared<FJsonObject>(Picture);
	FString Data;
	if (!Picture.HasField(TEXT("file")) && Picture.TryGetStringField(TEXT("data"), Data))
	{
		FString Stripped;
		FString MediaType;
		FString Problem;
		if (SorvanixPictures::StripBase64(Data, Stripped, MediaType, Problem))
		{
			// The media type found in the data replaces any given one.
			Kept->SetStringField(TEXT("media_type"), MediaType);
			Kept->SetStringField(TEXT("data"), Stripped);
		}
		else
		{
			// When the data cannot be read, the entry is kept with its other fields but without
			// the bytes.
			Kept->RemoveField(TEXT("data"));
		}
	}
	return MakeShared<FJsonValueObject>(Kept);
}

TSharedPtr<FJsonValue> SorvanixMessageBlocks::MakeMessage(const FString& Role, TArray<TSharedPtr<FJsonValue>> Blocks)
{
	TSharedPtr<FJsonObject> Message = MakeShared<FJsonObject>();
	Message->SetStringField(TEXT("role"), Role);
	// Blocks arrive by value and are moved into the message.
	Message->SetArrayField(TEXT("content"), MoveTemp(Blocks));
	return MakeShared<FJsonValueObject>(Message);
}

TSharedPtr<FJsonValue> SorvanixMessageBlocks::MakeTextMessage(const FString& Role, const FString& Text)
{
	TSharedPtr<FJsonObject> Message = MakeShared<FJsonObject>();
	Message->SetStringField(TEXT("role"), Role);
	Message->SetStringField(TEXT("content"), Text);
	return MakeShared<FJsonValueObject>(Message);
}
