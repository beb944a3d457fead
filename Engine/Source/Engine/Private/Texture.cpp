#include "Engine/Texture.h"

#include "UObject/UnrealType.h"

IMPLEMENT_CLASS(UTexture, TEXT("/Script/Engine"), CLASS_Abstract)
void UTexture::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("SRGB"), &UTexture::SRGB).Specifiers(TEXT("EditAnywhere, BlueprintReadOnly, Category=Texture"));
	R.Property(TEXT("VirtualTextureStreaming"), &UTexture::VirtualTextureStreaming, CPF_Edit);
}

IMPLEMENT_CLASS(UTexture2D, TEXT("/Script/Engine"), CLASS_None)
void UTexture2D::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("SizeX"), &UTexture2D::SizeX, CPF_Edit);
	R.Property(TEXT("SizeY"), &UTexture2D::SizeY, CPF_Edit);
}
